// Every function of the binding set as a do-nothing stub returning zero. Weak, so the marks
// file of a fake library can give a few of them a behaviour of their own.
#include <type_traits>

#include "pdf/pdfium_api.hpp"

using namespace qv::pdfium;

namespace {
template <class T>
T zero() {
  if constexpr (!std::is_void_v<T>) return T{};
}
}  // namespace

#define QV_FAKE_STUB(ret, name, params) \
  extern "C" __attribute__((weak, visibility("default"))) ret name params { return zero<ret>(); }
QV_PDFIUM_FUNCTIONS(QV_FAKE_STUB)
