// Identity, reference counting and the class factory, through the library's exports.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv::thumbs::test {
namespace {

// A non-null start value for out parameters: a null afterwards proves that the call cleared it. It
// must not be dereferenced or released.
void* const kSentinel = reinterpret_cast<void*>(0x1);

// The object's count, left as it was.
ULONG count_of(IUnknown* unknown) {
  // Release returns the count after its own drop, which is the count before this AddRef: an object
  // at 1 goes to 2 and back, and 1 is returned.
  unknown->lpVtbl->AddRef(unknown);
  return unknown->lpVtbl->Release(unknown);
}

// Takes any interface pointer, because every COM table starts with the three IUnknown entries.
void release(void* iface) {
  auto* unknown = static_cast<IUnknown*>(iface);
  unknown->lpVtbl->Release(unknown);
}

// The result carries a reference that the caller must release. A failed query is recorded but does
// not stop the test, so the result can then be null.
IUnknown* query(IUnknown* object, const IID& iid) {
  void* out = nullptr;
  EXPECT_EQ(object->lpVtbl->QueryInterface(object, &iid, &out), S_OK);
  return static_cast<IUnknown*>(out);
}

// Asks for IUnknown, so the pointer is the identity that later comparisons rely on. The caller
// owns its one reference.
IUnknown* new_factory() {
  void* out = nullptr;
  EXPECT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IUnknown, &out), S_OK);
  return static_cast<IUnknown*>(out);
}

// Goes the way a COM client does, from class object to CreateInstance. The provider comes back
// with a single reference, owned by the caller.
IUnknown* new_provider() {
  IUnknown* factory = new_factory();
  auto* class_factory = reinterpret_cast<IClassFactory*>(query(factory, IID_IClassFactory));
  void* out = nullptr;
  EXPECT_EQ(class_factory->lpVtbl->CreateInstance(class_factory, nullptr, &IID_IUnknown, &out), S_OK);
  // Two references on the factory are open here, one from new_factory and one from the query.
  // Dropping both ends the factory before the provider is used, so the provider must not depend on
  // it.
  release(class_factory);
  release(factory);
  return static_cast<IUnknown*>(out);
}

// Identity means the very pointer that was asked, None a refusal. The other three are checked
// alike, as a different pointer that leads back to the same object; their names only tell the
// reader which part answers.
enum class Answer { Identity, Own, Marshaler, WeakSource, None };

// One interface id with the answer expected from each of the two classes.
struct QueryRow {
  const char* name;
  const IID* iid;
  Answer factory;
  Answer provider;
};

// An id that neither class knows; the weak reference test uses it too, for a Resolve that must
// fail on a living object.
const GUID kUnknownIid = {0x12345678u, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// IInspectable and IAgileObject can share the identity pointer because the first extends
// IUnknown's table and the second adds no methods to it. IClassFactory and the two thumbnail
// interfaces mark the difference between the classes: each is answered by one and refused by the
// other.
const QueryRow kQueryTable[] = {
    {"IUnknown", &IID_IUnknown, Answer::Identity, Answer::Identity},
    {"IInspectable", &IID_IInspectable, Answer::Identity, Answer::Identity},
    {"IAgileObject", &IID_IAgileObject, Answer::Identity, Answer::Identity},
    {"IClassFactory", &IID_IClassFactory, Answer::Own, Answer::None},
    {"IInitializeWithStream", &IID_IInitializeWithStream, Answer::None, Answer::Own},
    {"IThumbnailProvider", &IID_IThumbnailProvider, Answer::None, Answer::Own},
    {"IMarshal", &IID_IMarshal, Answer::Marshaler, Answer::Marshaler},
    {"IWeakReferenceSource", &IID_IWeakReferenceSource, Answer::WeakSource, Answer::WeakSource},
    {"IStream", &IID_IStream, Answer::None, Answer::None},
    {"the class id", &THUMBNAIL_PROVIDER_CLSID, Answer::None, Answer::None},
    {"an unknown id", &kUnknownIid, Answer::None, Answer::None},
};

// The object must come in with a count of exactly 1, as the closing check compares with that
// number.
void check_query_table(IUnknown* object, bool is_factory) {
  for (const QueryRow& row : kQueryTable) {
    SCOPED_TRACE(row.name);
    const Answer answer = is_factory ? row.factory : row.provider;
    // Set afresh for each row, so a refusal has to write the null itself.
    void* out = kSentinel;
    const HRESULT hr = object->lpVtbl->QueryInterface(object, row.iid, &out);
    if (answer == Answer::None) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
      continue;
    }
    // Fatal, because the pointer is used below. ASSERT leaves only this helper; the calling test
    // goes on.
    ASSERT_EQ(hr, S_OK);
    ASSERT_NE(out, nullptr);
    if (answer == Answer::Identity) {
      EXPECT_EQ(out, object);
    } else {
      EXPECT_NE(out, object);
      // Every interface leads back to the one identity.
      IUnknown* back = query(static_cast<IUnknown*>(out), IID_IUnknown);
      EXPECT_EQ(back, object);
      release(back);
    }
    // Pairs with the reference QueryInterface added, for the identity rows as well.
    release(out);
  }
  // Every reference handed out came back.
  EXPECT_EQ(count_of(object), 1u);
}

TEST(ThumbsIdentity, QueryInterfaceTableOfBothClasses) {
  IUnknown* factory = new_factory();
  check_query_table(factory, true);
  // A final Release that returns 0 shows that no call on the way kept a reference.
  EXPECT_EQ(factory->lpVtbl->Release(factory), 0u);

  IUnknown* provider = new_provider();
  check_query_table(provider, false);
  // The two interfaces of the provider are distinct pointers of one object.
  IUnknown* init = query(provider, IID_IInitializeWithStream);
  IUnknown* thumbs = query(provider, IID_IThumbnailProvider);
  // Both are held at once for this comparison, so equal addresses could not come from one being
  // freed and its memory used again.
  EXPECT_NE(init, thumbs);
  release(init);
  release(thumbs);
  EXPECT_EQ(provider->lpVtbl->Release(provider), 0u);
}

TEST(ThumbsIdentity, NullArgumentsGiveEPointer) {
  // Both objects are made before the first pass; each pass ends the one it was given.
  for (IUnknown* object : {new_factory(), new_provider()}) {
    void* out = kSentinel;
    // With a null interface id there is still an out pointer, and it has to be cleared along with
    // the error.
    EXPECT_EQ(object->lpVtbl->QueryInterface(object, nullptr, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->lpVtbl->QueryInterface(object, &IID_IUnknown, nullptr), E_POINTER);

    auto* inspectable = reinterpret_cast<IInspectable*>(query(object, IID_IInspectable));
    ULONG count = 7;
    IID* iids = reinterpret_cast<IID*>(kSentinel);
    // GetIids has two out parameters, so each is left out in turn while the other is valid.
    EXPECT_EQ(inspectable->lpVtbl->GetIids(inspectable, nullptr, &iids), E_POINTER);
    EXPECT_EQ(inspectable->lpVtbl->GetIids(inspectable, &count, nullptr), E_POINTER);
    EXPECT_EQ(inspectable->lpVtbl->GetRuntimeClassName(inspectable, nullptr), E_POINTER);
    EXPECT_EQ(inspectable->lpVtbl->GetTrustLevel(inspectable, nullptr), E_POINTER);
    // Gives back the reference from the query; otherwise the Release below would return 1.
    release(inspectable);
    EXPECT_EQ(object->lpVtbl->Release(object), 0u);
  }
}

TEST(ThumbsIdentity, InspectableMethodsAnswerEmpty) {
  for (IUnknown* object : {new_factory(), new_provider()}) {
    auto* inspectable = reinterpret_cast<IInspectable*>(query(object, IID_IInspectable));
    // The start values here and below differ from the expected answers, so each check proves that
    // the method wrote its result: 7 must become 0, the sentinel null.
    ULONG count = 7;
    IID* iids = reinterpret_cast<IID*>(kSentinel);
    EXPECT_EQ(inspectable->lpVtbl->GetIids(inspectable, &count, &iids), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(iids, nullptr);
    HSTRING name = reinterpret_cast<HSTRING>(kSentinel);
    EXPECT_EQ(inspectable->lpVtbl->GetRuntimeClassName(inspectable, &name), S_OK);
    EXPECT_EQ(name, nullptr);
    // Starts as FullTrust so that BaseTrust can only come from the call.
    TrustLevel level = FullTrust;
    EXPECT_EQ(inspectable->lpVtbl->GetTrustLevel(inspectable, &level), S_OK);
    EXPECT_EQ(level, BaseTrust);
    release(inspectable);
    EXPECT_EQ(object->lpVtbl->Release(object), 0u);
  }
}

TEST(ThumbsServer, DllGetClassObjectFailures) {
  GUID near_clsid = THUMBNAIL_PROVIDER_CLSID;
  // Flips the lowest bit of the last byte, so a comparison that stops short of the full 16 bytes
  // would wrongly accept this id.
  near_clsid.Data4[7] ^= 1;
  struct Row {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    // False passes a null out pointer, and the check that out was cleared is then skipped.
    bool give_out;
    HRESULT expected;
  };
  const Row rows[] = {
      {"null class id", nullptr, &IID_IClassFactory, true, E_POINTER},
      {"null interface id", &THUMBNAIL_PROVIDER_CLSID, nullptr, true, E_POINTER},
      {"null out pointer", &THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, false, E_POINTER},
      {"another class id", &IID_IUnknown, &IID_IClassFactory, true, CLASS_E_CLASSNOTAVAILABLE},
      {"class id one bit off", &near_clsid, &IID_IClassFactory, true, CLASS_E_CLASSNOTAVAILABLE},
      {"interface the factory lacks", &THUMBNAIL_PROVIDER_CLSID, &IID_IThumbnailProvider, true,
       E_NOINTERFACE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    void* out = kSentinel;
    // The null rows have one null argument each, so the E_POINTER can be traced to that argument.
    EXPECT_EQ(DllGetClassObject(row.clsid, row.iid, row.give_out ? &out : nullptr), row.expected);
    if (row.give_out) {
      EXPECT_EQ(out, nullptr);
    }
  }
}

TEST(ThumbsServer, EachCallMakesANewFactoryWithCountOne) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, &first), S_OK);
  ASSERT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, &second), S_OK);
  // Both factories are alive here, so different addresses mean different objects.
  EXPECT_NE(first, second);
  auto* factory = static_cast<IClassFactory*>(first);
  // The count goes to 2, not 3: the second factory has a count of its own, and the first came with
  // a single reference.
  EXPECT_EQ(factory->lpVtbl->AddRef(factory), 2u);
  EXPECT_EQ(factory->lpVtbl->Release(factory), 1u);
  EXPECT_EQ(factory->lpVtbl->Release(factory), 0u);
  release(second);
}

TEST(ThumbsServer, CreateInstanceAnswers) {
  void* out = nullptr;
  ASSERT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  // Stands in as the outer object of an aggregation and counts the references taken on it.
  CountedObject outer;

  void* made = kSentinel;
  // IUnknown is the one interface COM allows when aggregating, so the refusal here is due to the
  // outer object and not to the interface id.
  EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, outer.iface(), &IID_IUnknown, &made),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(outer.count(), 1u); // the outer unknown was left alone

  made = kSentinel;
  // The factory's own interface is a known id, but the object it makes does not have it. The
  // provider made for this query must not leak out.
  EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IClassFactory, &made),
            E_NOINTERFACE);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IUnknown, nullptr), E_POINTER);
  made = kSentinel;
  EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, nullptr, &made), E_POINTER);
  EXPECT_EQ(made, nullptr);

  // Asks for the interface directly instead of IUnknown. The counts below show that the caller
  // holds the only reference: 2 after AddRef, then 1, then 0.
  ASSERT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IThumbnailProvider, &made), S_OK);
  auto* provider = static_cast<IThumbnailProvider*>(made);
  EXPECT_EQ(provider->lpVtbl->AddRef(provider), 2u);
  EXPECT_EQ(provider->lpVtbl->Release(provider), 1u);
  EXPECT_EQ(provider->lpVtbl->Release(provider), 0u);
  EXPECT_EQ(factory->lpVtbl->Release(factory), 0u);
}

TEST(ThumbsServer, LockServerDoesNotMakeTheLibraryUnloadable) {
  // Checked before this test creates anything, so the answer does not hang on a living object or a
  // lock.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  void* out = nullptr;
  ASSERT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  EXPECT_EQ(factory->lpVtbl->LockServer(factory, TRUE), S_OK);
  EXPECT_EQ(factory->lpVtbl->LockServer(factory, FALSE), S_OK);
  // Leaves the calls uneven, two locks against one unlock; the factory's count must still reach 0
  // below, so a lock is not a reference on the factory.
  EXPECT_EQ(factory->lpVtbl->LockServer(factory, TRUE), S_OK);
  EXPECT_EQ(factory->lpVtbl->Release(factory), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
}

TEST(ThumbsServer, DllMainAcceptsEveryReason) {
  for (DWORD reason : {DLL_PROCESS_DETACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) {
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE);
  }
}

TEST(ThumbsServer, ExportsOnlyItsFourFunctions) {
  // nm lists the names the library defines for the dynamic linker, and sort makes their order
  // fixed. The output is sent to stderr because that is the stream the check reads. The shell
  // reports the status of tr, the last command, so a failure of nm shows up in the compared text
  // instead.
  const ProgramResult listed = run_program({"sh", "-c",
      std::string("nm -D --defined-only --format=just-symbols '") + QV_THUMBS_LIBRARY +
      "' | sort | tr '\\n' ' ' >&2"});
  ASSERT_EQ(listed.exit_status, 0);
  // The space at the end is the last line break, turned by tr like the others.
  EXPECT_EQ(listed.error_output, "DeleteDibSection DllCanUnloadNow DllGetClassObject DllMain ");
}

// ---- Weak references ----

TEST(ThumbsWeakReference, SameObjectOnEveryRequestAndNothingAfterTheLastRelease) {
  for (IUnknown* object : {new_factory(), new_provider()}) {
    auto* source = reinterpret_cast<IWeakReferenceSource*>(query(object, IID_IWeakReferenceSource));
    auto* source_again = reinterpret_cast<IWeakReferenceSource*>(query(object, IID_IWeakReferenceSource));
    // The source is part of the object, so a second query gives the same pointer and not a new
    // helper.
    EXPECT_EQ(source, source_again);
    EXPECT_EQ(source->lpVtbl->GetWeakReference(source, nullptr), E_POINTER);

    IWeakReference* weak = nullptr;
    IWeakReference* weak_again = nullptr;
    ASSERT_EQ(source->lpVtbl->GetWeakReference(source, &weak), S_OK);
    ASSERT_EQ(source->lpVtbl->GetWeakReference(source, &weak_again), S_OK);
    // An object has one weak reference block, handed out again on each request with a further
    // reference on it.
    EXPECT_EQ(weak, weak_again);
    // Leaves one reference in the test's hands, which the Release at the end of the pass relies
    // on.
    weak_again->lpVtbl->Release(weak_again);
    // With both sources gone the object is back to its one strong reference, so the Release
    // further down really ends it.
    release(source);
    release(source_again);

    void* weak_as = nullptr;
    EXPECT_EQ(weak->lpVtbl->QueryInterface(weak, &IID_IWeakReference, &weak_as), S_OK);
    EXPECT_EQ(weak_as, weak);
    release(weak_as);
    // The weak reference answers only for itself: it does not pass queries on to its target, which
    // does have IInspectable.
    EXPECT_EQ(weak->lpVtbl->QueryInterface(weak, &IID_IInspectable, &weak_as), E_NOINTERFACE);

    // While the object lives, Resolve gives it back.
    IInspectable* resolved = reinterpret_cast<IInspectable*>(kSentinel);
    // Null arguments are refused while the target lives, so the error cannot be confused with a
    // target that is gone.
    EXPECT_EQ(weak->lpVtbl->Resolve(weak, nullptr, &resolved), E_POINTER);
    EXPECT_EQ(weak->lpVtbl->Resolve(weak, &IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(weak->lpVtbl->Resolve(weak, &IID_IUnknown, &resolved), S_OK);
    EXPECT_EQ(reinterpret_cast<IUnknown*>(resolved), object);
    release(resolved);
    // The target lives but lacks the interface, so its own error comes through. The strong
    // reference Resolve took for the query must be dropped even then, which the count of 1 below
    // confirms.
    EXPECT_EQ(weak->lpVtbl->Resolve(weak, &kUnknownIid, &resolved), E_NOINTERFACE);
    EXPECT_EQ(resolved, nullptr);
    EXPECT_EQ(count_of(object), 1u);

    // After the last strong reference: S_OK and null; the weak reference itself lives on.
    EXPECT_EQ(object->lpVtbl->Release(object), 0u);
    // The sentinel shows that Resolve writes the null itself.
    resolved = reinterpret_cast<IInspectable*>(kSentinel);
    EXPECT_EQ(weak->lpVtbl->Resolve(weak, &IID_IUnknown, &resolved), S_OK);
    EXPECT_EQ(resolved, nullptr);
    // Reaches 0 because the object gave up its own hold on the block when it ended; the test's
    // reference is the last.
    EXPECT_EQ(weak->lpVtbl->Release(weak), 0u);
  }
}

// ---- The free-threaded marshaler ----

TEST(ThumbsMarshaler, InProcessRoundTripHandsBackTheSameObject) {
  IUnknown* provider = new_provider();
  // The query brings the provider to 2 references, its own and the marshaler's; the counts below
  // build on that.
  auto* marshal = reinterpret_cast<IMarshal*>(query(provider, IID_IMarshal));
  // The marshaler's IUnknown entries are the provider's.
  EXPECT_EQ(marshal->lpVtbl->AddRef(marshal), 3u);
  EXPECT_EQ(marshal->lpVtbl->Release(marshal), 2u);

  CLSID unmarshal_class{};
  EXPECT_EQ(marshal->lpVtbl->GetUnmarshalClass(marshal, &IID_IUnknown, provider, MSHCTX_INPROC,
                                               nullptr, MSHLFLAGS_NORMAL, &unmarshal_class), S_OK);
  EXPECT_TRUE(IsEqualGUID(&unmarshal_class, &CLSID_InProcFreeMarshaler));
  // MSHCTX_LOCAL is another process on the same machine, where a bare pointer would mean nothing.
  EXPECT_EQ(marshal->lpVtbl->GetUnmarshalClass(marshal, &IID_IUnknown, provider, MSHCTX_LOCAL,
                                               nullptr, MSHLFLAGS_NORMAL, &unmarshal_class), E_FAIL);
  // Used again below, as the exact length of the written data and as the length of the forged
  // data.
  DWORD size = 0;
  EXPECT_EQ(marshal->lpVtbl->GetMarshalSizeMax(marshal, &IID_IUnknown, provider, MSHCTX_INPROC,
                                               nullptr, MSHLFLAGS_NORMAL, &size), S_OK);

  // Normal marshalling: the data holds one reference until it is unmarshalled.
  TestStream stream;
  ASSERT_EQ(marshal->lpVtbl->MarshalInterface(marshal, stream.iface(), &IID_IThumbnailProvider,
                                              provider, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
  EXPECT_EQ(stream.data().size(), size);
  // The provider, the marshaler pointer and the data in the stream hold one reference each.
  EXPECT_EQ(count_of(provider), 3u);
  // Writing left the position behind the data, and unmarshalling reads from the current position.
  stream.rewind();
  void* back = nullptr;
  ASSERT_EQ(marshal->lpVtbl->UnmarshalInterface(marshal, stream.iface(), &IID_IUnknown, &back), S_OK);
  EXPECT_EQ(back, provider);
  // Unmarshalling used up the data's reference and gave the caller one. Releasing that brings the
  // count from 3 to 2.
  release(back);
  EXPECT_EQ(count_of(provider), 2u);

  // Table-strong data keeps its reference until it is released.
  TestStream table;
  ASSERT_EQ(marshal->lpVtbl->MarshalInterface(marshal, table.iface(), &IID_IUnknown, provider,
                                              MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG), S_OK);
  EXPECT_EQ(count_of(provider), 3u);
  table.rewind();
  // Table-strong data is ended by ReleaseMarshalData and not by unmarshalling, so this call is
  // what brings 3 down to 2.
  EXPECT_EQ(marshal->lpVtbl->ReleaseMarshalData(marshal, table.iface()), S_OK);
  EXPECT_EQ(count_of(provider), 2u);

  // Nothing leaves the process, and data that did not come from here is refused.
  TestStream unused;
  EXPECT_EQ(marshal->lpVtbl->MarshalInterface(marshal, unused.iface(), &IID_IUnknown, provider,
                                              MSHCTX_DIFFERENTMACHINE, nullptr, MSHLFLAGS_NORMAL), E_FAIL);
  EXPECT_TRUE(unused.data().empty());
  // The right length but not written by MarshalInterface, so the refusal must come from the
  // content and not from the size.
  TestStream forged(Bytes(size, 0));
  back = kSentinel;
  EXPECT_EQ(marshal->lpVtbl->UnmarshalInterface(marshal, forged.iface(), &IID_IUnknown, &back), E_FAIL);
  EXPECT_EQ(back, nullptr);
  // The first 8 bytes of real data, so here it is the missing rest that must be noticed.
  TestStream truncated(Bytes(stream.data().begin(), stream.data().begin() + 8));
  EXPECT_EQ(marshal->lpVtbl->ReleaseMarshalData(marshal, truncated.iface()), E_FAIL);
  EXPECT_EQ(marshal->lpVtbl->DisconnectObject(marshal, 0), S_OK);

  release(marshal);
  // Back to 1: neither the refused calls nor DisconnectObject changed the count.
  EXPECT_EQ(count_of(provider), 1u);
  EXPECT_EQ(provider->lpVtbl->Release(provider), 0u);
}

} // namespace
} // namespace qv::thumbs::test
