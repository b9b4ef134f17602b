#include "pdf/page_content_edit.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "pdf/pdfium_api.hpp"
#include "pdf/qpdf_file.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

using Handle = QPDFObjectHandle;
using Token = QPDFTokenizer::Token;

bool is_blank(const Token& token) {
  return token.getType() == QPDFTokenizer::tt_space || token.getType() == QPDFTokenizer::tt_comment;
}

bool is_number(const Token& token) {
  return token.getType() == QPDFTokenizer::tt_integer || token.getType() == QPDFTokenizer::tt_real;
}

std::optional<double> number_value(const Token* token) {
  if (!token || !is_number(*token)) return std::nullopt;
  const std::string& text = token->getValue();
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads a page's content as PDFium does, counting the objects it makes, and writes it out again
// without the operators of the listed objects.
//
// PDFium makes one top-level object, in content order, per text-showing operator (Tj ' " TJ)
// that has a font and a non-empty string to show, per path-painting operator (S s f F f* B B* b
// b*) with a path of two points or more (a last lone move does not count), per `Do` of an image
// or form XObject of the resources, per inline image and per `sh` of a shading of the
// resources. The caller compares the counted objects with PDFium's list; any difference stops
// the edit.
//
// Taking a text-showing operator out keeps the effects it has besides drawing: ' moves to the
// next line (T*), " also sets the word and character spacing (Tw, Tc), and the advance of the
// removed text is made up with a TJ of a number alone before the next text that is shown
// without being placed anew, measured from where PDFium places the two objects. What it cannot
// keep is the clip of a clipping render mode: then the edit is unsafe.
//
// A Q without a q before it restores nothing in PDFium or MuPDF (poppler stops reading the
// content there); it is left out, so that the q … Q put around the whole content stays paired. Operands left at the end that are
// unfinished (a string, an array, an inline image) would take in what is drawn after the
// content; they draw nothing, and are left out too.
//
// With no objects to take out, the content is written out as it draws.
class ObjectRemover final : public Handle::TokenFilter {
 public:
  ObjectRemover(Handle resources, const std::vector<ContentObject>& objects, const std::vector<std::size_t>& remove)
      : resources_(std::move(resources)), objects_(objects), remove_(remove.begin(), remove.end()) {}

  void handleToken(const Token& token) override {
    if (in_broken_hex_ && token.getType() != QPDFTokenizer::tt_eof) {
      // Readers take all up to the next ">" into the string: nothing in between is an operator.
      operands_.push_back(token);
      if (token.getRawValue().find('>') != std::string::npos) in_broken_hex_ = false;
      return;
    }
    switch (token.getType()) {
      case QPDFTokenizer::tt_eof:
        return;
      case QPDFTokenizer::tt_inline_image:
        pass_operands();
        body += token.getRawValue();
        inline_image_ = false;
        count(pdfium::FPDF_PAGEOBJ_IMAGE);
        return;
      case QPDFTokenizer::tt_word:
        if (!inline_image_ || token.getValue() == "ID") return operator_token(token);
        [[fallthrough]];
      case QPDFTokenizer::tt_bad:
        // Where qpdf finds no token, PDFium may read one that runs on (a hex string with letters
        // that are not hex digits takes everything up to the next ">", in every reader): past it,
        // the two readings of the content need not agree, so a line edit is unsafe. That hex
        // string is read here as readers read it, so that what follows the content is not
        // taken into it.
        if (token.getType() == QPDFTokenizer::tt_bad) {
          unsafe = true;
          const std::string& raw = token.getRawValue();
          in_broken_hex_ = raw.starts_with('<') && !raw.starts_with("<<") && raw.find('>') == std::string::npos;
        }
        [[fallthrough]];
      default:
        operands_.push_back(token);
    }
  }

  void handleEOF() override {
    // Operands without an operator draw nothing, but an unfinished one (an open array or
    // dictionary, a string qpdf finds no end of, or an inline image without its end) would take
    // in what follows: then they are left out.
    int open = 0;
    bool broken = in_broken_hex_;
    for (const Token& t : operands_) {
      const auto type = t.getType();
      if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) ++open;
      if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) --open;
      if (type == QPDFTokenizer::tt_bad) broken = true;
    }
    if (open != 0 || broken || inline_image_) {
      unsafe = true;
      rewritten = true;
      operands_.clear();
      // An inline image without its end would take in what follows as its data.
      if (inline_image_) body.resize(inline_image_at_);
    }
    pass_operands();
    // A font choice that only removed text used goes too, so that the font can leave the page.
    for (auto it = fonts_.rbegin(); it != fonts_.rend(); ++it)
      if (it->removed && !it->kept) body.replace(it->begin, it->end - it->begin, " ");
  }

  // The content with the objects taken out.
  std::string body;
  // The objects found, by PDFium type.
  std::vector<int> types;
  // Taking an object out would change other content.
  bool unsafe = false;
  // Whether the body differs from the content in more than the objects taken out: a Q without
  // its q, or an unfinished operand or inline image at the end, was left out.
  bool rewritten = false;
  // The number of q still open at the end, whether a text object is, and the number of
  // marked-content sequences (BMC, BDC) still open.
  std::size_t depth() const { return saved_.size(); }
  bool in_text = false;
  int marked = 0;
  // The resource name of the font the first removed object is shown in.
  std::optional<std::string> first_removed_font;

 private:
  struct GraphicsState {
    std::size_t font = 0;  // the Tf in effect, counted from 1 (0: no font chosen yet)
    double font_size = 0;
    int render_mode = 0;
  };

  // Where a Tf stands in the body, and whether text that stays or text taken out used it.
  struct FontChoice {
    std::string name;  // the font's resource name
    std::size_t begin = 0, end = 0;
    bool kept = false, removed = false;
  };

  void operator_token(const Token& op) {
    const std::string& name = op.getValue();
    if (name == "q") {
      saved_.push_back(state_);
    } else if (name == "Q") {
      if (saved_.empty()) {
        rewritten = true;
        return drop_operator(" ");
      }
      state_ = saved_.back();
      saved_.pop_back();
    } else if (name == "BT" || name == "ET") {
      in_text = name == "BT";
      moved_from_.reset();
    } else if (name == "BMC" || name == "BDC") {
      ++marked;
    } else if (name == "EMC") {
      if (marked > 0) --marked;
    } else if (name == "Tf") {
      FontChoice& choice = fonts_.emplace_back();
      for (const Token& t : operands_)
        if (t.getType() == QPDFTokenizer::tt_name) choice.name = t.getValue();
      state_.font_size = number_value(last_operand()).value_or(0);
      choice.begin = body.size();
      pass(op);
      choice.end = body.size();
      state_.font = fonts_.size();
      return;
    } else if (name == "Tr") {
      if (const Token* mode = last_operand(); mode && mode->getType() == QPDFTokenizer::tt_integer)
        std::from_chars(mode->getValue().data(), mode->getValue().data() + mode->getValue().size(),
                        state_.render_mode);
    } else if (name == "Td" || name == "TD" || name == "Tm" || name == "T*") {
      moved_from_.reset();
    } else if (name == "Tj" || name == "'" || name == "\"" || name == "TJ") {
      return show_text(op);
    } else if (name == "m") {
      add_points(1, true);
    } else if (name == "l") {
      add_points(1, false);
    } else if (name == "c" || name == "v" || name == "y") {
      add_points(3, false);
    } else if (name == "re") {
      add_points(5, false);
    } else if (name == "S" || name == "s" || name == "f" || name == "F" || name == "f*" || name == "B" ||
               name == "B*" || name == "b" || name == "b*") {
      if (path_points_ - (path_ends_with_move_ ? 1 : 0) >= 2) count(pdfium::FPDF_PAGEOBJ_PATH);
      path_points_ = 0;
    } else if (name == "n") {
      path_points_ = 0;
    } else if (name == "Do") {
      if (const int type = xobject_type(); type != 0) count(type);
    } else if (name == "sh") {
      if (resource_exists("/Shading")) count(pdfium::FPDF_PAGEOBJ_SHADING);
    } else if (name == "BI") {
      inline_image_ = true;
      pass_operands();
      inline_image_at_ = body.size();
    }
    pass(op);
  }

  void show_text(const Token& op) {
    const std::string& name = op.getValue();
    if (name == "'" || name == "\"") moved_from_.reset();  // both start with T*
    if (!state_.font || !has_text(name == "TJ")) return pass(op);
    const std::size_t index = count(pdfium::FPDF_PAGEOBJ_TEXT);
    FontChoice& font = fonts_[state_.font - 1];
    if (!remove_.contains(index)) {
      font.kept = true;
      if (moved_from_) make_up_advance(*std::exchange(moved_from_, std::nullopt), index, leading_kerning());
      return pass(op);
    }
    font.removed = true;
    if (!first_removed_font) first_removed_font = font.name;
    if (state_.render_mode >= 4) unsafe = true;  // the text adds to the clip
    if (!moved_from_) moved_from_ = RemovedStart{index, leading_kerning() * state_.font_size};
    if (name == "'") return drop_operator(" T* ");
    if (name == "\"") {
      std::vector<const Token*> values;
      for (const Token& t : operands_)
        if (!is_blank(t)) values.push_back(&t);
      if (values.size() != 3 || !is_number(*values[0]) || !is_number(*values[1])) {
        unsafe = true;
        return pass(op);
      }
      return drop_operator(" " + values[0]->getRawValue() + " Tw " + values[1]->getRawValue() + " Tc T* ");
    }
    drop_operator(" ");
  }

  // Where removed text began: its object, and its leading TJ kerning times the font size.
  struct RemovedStart {
    std::size_t object = 0;
    double kerning = 0;
  };

  // Text object `kept` (with `kerning` before its first glyph) would be shown from where removed
  // text began: moves the text position on by the distance between the two in PDFium's placing,
  // along the x axis of `kept`. PDFium places a text object at its first glyph, after the
  // leading numbers of a TJ, and its text matrix holds the horizontal scaling, so a distance in
  // its units is a TJ number times the font size over 1000; the current font size is the one
  // `kept` is shown in (the operands of its operator are still to come).
  void make_up_advance(const RemovedStart& removed, std::size_t kept, double kerning) {
    if (removed.object >= objects_.size() || kept >= objects_.size() || !objects_[removed.object].matrix ||
        !objects_[kept].matrix) {
      unsafe = true;
      return;
    }
    const pdfium::FS_MATRIX& from = *objects_[removed.object].matrix;
    const pdfium::FS_MATRIX& to = *objects_[kept].matrix;
    const double det = static_cast<double>(to.a) * to.d - static_cast<double>(to.b) * to.c;
    const double scale = state_.font_size;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(scale) || std::fabs(scale) < 1e-9) {
      unsafe = true;
      return;
    }
    const double dx = static_cast<double>(to.e) - from.e, dy = static_cast<double>(to.f) - from.f;
    // The start of each operator: its object's origin moved back by the leading kerning.
    const double tx = (dx * to.d - dy * to.c) / det + (kerning * scale - removed.kerning) / 1000;
    body += fmt::format(" [{:.4f}] TJ ", -tx * 1000 / scale);
  }

  // The sum of the numbers before the first string of a TJ array (0 for the other operators).
  double leading_kerning() const {
    double sum = 0;
    bool in_array = false;
    for (const Token& t : operands_) {
      if (t.getType() == QPDFTokenizer::tt_array_open) in_array = true;
      if (t.getType() == QPDFTokenizer::tt_string) break;
      if (in_array) sum += number_value(&t).value_or(0);
    }
    return sum;
  }

  // Whether the operands hold text to show: the last one a non-empty string, or for TJ an
  // array holding one.
  bool has_text(bool array) const {
    const Token* last = last_operand();
    if (!last) return false;
    if (!array) return last->getType() == QPDFTokenizer::tt_string && !last->getValue().empty();
    if (last->getType() != QPDFTokenizer::tt_array_close) return false;
    return std::any_of(operands_.begin(), operands_.end(), [](const Token& t) {
      return t.getType() == QPDFTokenizer::tt_string && !t.getValue().empty();
    });
  }

  const Token* last_operand() const {
    for (auto it = operands_.rbegin(); it != operands_.rend(); ++it)
      if (!is_blank(*it)) return &*it;
    return nullptr;
  }

  Handle named_resource(const std::string& category) const {
    const Token* name = last_operand();
    if (!name || name->getType() != QPDFTokenizer::tt_name || !resources_.isDictionary()) return Handle::newNull();
    Handle group = resources_.getKey(category);
    return group.isDictionary() ? group.getKey(name->getValue()) : Handle::newNull();
  }

  bool resource_exists(const std::string& category) const {
    Handle resource = named_resource(category);
    return resource.isDictionary() || resource.isStream();
  }

  int xobject_type() const {
    Handle xobject = named_resource("/XObject");
    if (!xobject.isStream()) return 0;
    Handle subtype = xobject.getDict().getKey("/Subtype");
    if (subtype.isNameAndEquals("/Image")) return pdfium::FPDF_PAGEOBJ_IMAGE;
    if (subtype.isNameAndEquals("/Form")) return pdfium::FPDF_PAGEOBJ_FORM;
    return 0;
  }

  void add_points(int points, bool move) {
    path_points_ += points;
    path_ends_with_move_ = move;
  }

  std::size_t count(int type) {
    types.push_back(type);
    return types.size() - 1;
  }

  void pass_operands() {
    for (const Token& t : operands_) body += t.getRawValue();
    operands_.clear();
  }

  void pass(const Token& op) {
    pass_operands();
    body += op.getRawValue();
  }

  // Leaves the operator and its operands out, writing `replacement` in their place.
  void drop_operator(const std::string& replacement) {
    operands_.clear();
    body += replacement;
  }

  mutable Handle resources_;  // qpdf reads through non-const handles
  const std::vector<ContentObject>& objects_;
  std::set<std::size_t> remove_;
  std::vector<Token> operands_;  // since the last operator, with the blanks between them
  GraphicsState state_;
  std::vector<GraphicsState> saved_;
  std::vector<FontChoice> fonts_;
  int path_points_ = 0;
  bool path_ends_with_move_ = false;
  // The first removed text object since the text position was last set: the position stands
  // where that object started.
  std::optional<RemovedStart> moved_from_;
  bool inline_image_ = false;
  std::size_t inline_image_at_ = 0;  // where the last BI stands in the body
  // Within a hex string qpdf found letters in, which readers end at the next ">" only.
  bool in_broken_hex_ = false;
};

// Flate data decoded as far as it goes: where it is damaged, what comes before the damage.
std::string inflated_prefix(Handle stream) {
  std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = raw->getBuffer();
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(raw->getSize(), std::numeric_limits<uInt>::max()));
  std::string out;
  unsigned char chunk[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

// Feeds a page's content to `filter`: its streams one after the other, each decoded as PDFium
// decodes it: a damaged Flate stream gives what comes before the damage, a stream in a filter
// qpdf does not know is taken as it stands. False when a stream was damaged: what other readers
// make of it can differ.
bool filter_page_content(QPDFPageObjectHelper& page, Handle::TokenFilter& filter) {
  Pl_QPDFTokenizer tokenizer("page content", &filter);
  bool whole = true;
  for (Handle stream : page.getPageContents()) {
    if (!stream.isStream()) continue;
    std::string data;
    Pl_String decoded("page content stream", nullptr, data);
    if (!stream.pipeStreamData(&decoded, nullptr, 0, qpdf_dl_specialized, true)) {
      whole = false;
      Handle filters = stream.getDict().getKey("/Filter");
      if (filters.isArray() && filters.getArrayNItems() == 1) filters = filters.getArrayItem(0);
      if (filters.isNameAndEquals("/FlateDecode") && stream.getDict().getKey("/DecodeParms").isNull())
        data = inflated_prefix(stream);
    }
    data += '\n';
    tokenizer.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
  tokenizer.finish();
  return whole;
}

// Writes content out with some resource names replaced.
class NameChanger final : public Handle::TokenFilter {
 public:
  explicit NameChanger(const std::map<std::string, std::string>& names) : names_(names) {}

  void handleToken(const Token& token) override {
    if (token.getType() == QPDFTokenizer::tt_name)
      if (auto found = names_.find(token.getValue()); found != names_.end()) {
        body += found->second;
        return;
      }
    if (token.getType() != QPDFTokenizer::tt_eof) body += token.getRawValue();
  }

  std::string body;

 private:
  const std::map<std::string, std::string>& names_;
};

// Every resource name the resources use, in any category.
std::set<std::string> resource_names(Handle resources) {
  std::set<std::string> names;
  if (!resources.isDictionary()) return names;
  for (auto [category, group] : resources.ditems())
    if (group.isDictionary())
      for (const std::string& key : group.getKeys()) names.insert(key);
  return names;
}

// What closes what the content read by `reader` leaves open, after a q put before it: the text
// object, the marked-content sequences (an optional content group that is off hides all it
// holds) and every q, then that first q.
std::string closing_content(const ObjectRemover& reader) {
  std::string content = "\n";
  if (reader.in_text) content += "ET\n";
  for (int k = 0; k < reader.marked; ++k) content += "EMC\n";
  for (std::size_t k = 0; k <= reader.depth(); ++k) content += "Q\n";
  return content;
}

// The body read by `reader` as a stream that draws as before and leaves nothing in effect for
// what follows it.
std::string isolated_content(ObjectRemover& reader) {
  return "q\n" + std::move(reader.body) + closing_content(reader);
}

// Adds the resources of page `index` of the overlay to `page` (which gets resources of its own
// for that) under names it does not use yet, and returns that page's content with those names.
std::string take_overlay(QPDF& target, QPDFPageObjectHelper& page, QPDF& overlay, std::size_t index) {
  const std::vector<Handle>& pages = overlay.getAllPages();
  if (index >= pages.size()) return {};
  QPDFPageObjectHelper source(pages[index]);
  Handle source_resources = source.getAttribute("/Resources", false);

  Handle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = Handle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  std::set<std::string> taken = resource_names(resources);
  std::map<std::string, std::string> renamed;
  std::size_t next = 1;
  if (source_resources.isDictionary()) {
    for (auto [category, group] : source_resources.ditems()) {
      if (!group.isDictionary()) continue;
      Handle own = resources.getKey(category);
      own = own.isDictionary() ? own.shallowCopy() : Handle::newDictionary();
      resources.replaceKey(category, own);
      for (auto [key, value] : group.ditems()) {
        auto& name = renamed[key];
        while (name.empty()) {
          const std::string candidate = "/QV" + std::to_string(next++);
          if (taken.insert(candidate).second) name = candidate;
        }
        Handle indirect = value.isIndirect() ? value : overlay.makeIndirectObject(value);
        own.replaceKey(name, target.copyForeignObject(indirect));
      }
    }
  }
  NameChanger changer(renamed);
  source.filterContents(&changer);
  return changer.body;
}

// The glyph axes of a Type3 font whose /FontMatrix does not keep its glyphs upright in text
// space (other fonts map glyph space onto text space by a plain scale).
std::optional<GlyphAxes> type3_glyph_axes(Handle font) {
  if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return std::nullopt;
  Handle matrix = font.getKey("/FontMatrix");
  std::vector<double> m;
  if (!matrix.isArray() || matrix.getArrayNItems() != 6) return std::nullopt;
  for (Handle value : matrix.getArrayAsVector()) {
    if (!value.isNumber()) return std::nullopt;
    m.push_back(value.getNumericValue());
  }
  const double scale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  if (!std::isfinite(scale) || scale == 0) return std::nullopt;
  const GlyphAxes axes{m[0] / scale, m[1] / scale, m[2] / scale, m[3] / scale};
  if (axes.a > 0.999 && axes.d > 0.999 && std::fabs(axes.b) < 1e-3 && std::fabs(axes.c) < 1e-3) return std::nullopt;
  return axes;
}

}  // namespace

std::string content_edit_refused_text() {
  return tr("This line cannot be changed without changing other content of the page; the page was left as it is.",
            "Diese Zeile lässt sich nicht ändern, ohne anderen Inhalt der Seite zu verändern; die Seite bleibt, wie "
            "sie war.");
}

struct PageContentEdit::State {
  std::unique_ptr<QPDF> pdf;
  QPDFObjectHandle page;
  std::string content;  // the page's new content, without the overlay
  std::optional<GlyphAxes> axes;
  std::size_t size = 0;  // of the bytes read
};

PageContentEdit::PageContentEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
PageContentEdit::PageContentEdit(PageContentEdit&&) noexcept = default;
PageContentEdit& PageContentEdit::operator=(PageContentEdit&&) noexcept = default;
PageContentEdit::~PageContentEdit() = default;

std::optional<GlyphAxes> PageContentEdit::first_removed_glyph_axes() const { return state_->axes; }

std::expected<PageContentEdit, std::string> PageContentEdit::take_out(std::span<const std::uint8_t> bytes,
                                                                      const std::optional<std::string>& password,
                                                                      std::uint64_t page,
                                                                      const std::vector<ContentObject>& objects,
                                                                      const std::vector<std::size_t>& remove) {
  try {
    auto state = std::make_unique<State>();
    state->pdf = open_qpdf(bytes, password);
    state->size = bytes.size();
    const std::vector<Handle>& pages = state->pdf->getAllPages();
    if (page >= pages.size()) return std::unexpected(content_edit_refused_text());
    state->page = pages[page];
    QPDFPageObjectHelper helper(state->page);
    Handle resources = helper.getAttribute("/Resources", false);

    ObjectRemover remover(resources, objects, remove);
    const bool whole = filter_page_content(helper, remover);
    const bool same_objects =
        std::equal(remover.types.begin(), remover.types.end(), objects.begin(), objects.end(),
                   [](int type, const ContentObject& object) { return type == object.type; });
    if (!whole || remover.unsafe || !same_objects) return std::unexpected(content_edit_refused_text());

    state->content = isolated_content(remover);
    if (remover.first_removed_font && resources.isDictionary())
      state->axes = type3_glyph_axes(resources.getKey("/Font").getKey(*remover.first_removed_font));
    return PageContentEdit(std::move(state));
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

std::expected<Bytes, std::string> PageContentEdit::write(const std::optional<Bytes>& overlay_bytes) {
  try {
    QPDF& pdf = *state_->pdf;
    QPDFPageObjectHelper page(state_->page);
    std::vector<Handle> streams{pdf.newStream(state_->content)};
    std::unique_ptr<QPDF> overlay;  // read from until the result is written
    if (overlay_bytes) {
      overlay = open_qpdf(*overlay_bytes, std::nullopt);
      std::string drawn = take_overlay(pdf, page, *overlay, 0);
      if (!drawn.empty()) streams.push_back(pdf.newStream(drawn));
    }
    page.getObjectHandle().replaceKey("/Contents", Handle::newArray(streams));
    // The fonts of the removed text, or of earlier edits, when nothing else uses them.
    page.removeUnreferencedResources();
    return write_qpdf(pdf, {.expected_size = state_->size});
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

std::expected<Bytes, std::string> draw_over_pages(std::span<const std::uint8_t> bytes,
                                                  const std::optional<std::string>& password,
                                                  const std::vector<std::uint64_t>& pages,
                                                  std::span<const std::uint8_t> overlay_bytes) {
  try {
    std::unique_ptr<QPDF> pdf = open_qpdf(bytes, password);
    std::unique_ptr<QPDF> overlay = open_qpdf(overlay_bytes, std::nullopt);  // read from until written
    const std::vector<Handle>& targets = pdf->getAllPages();
    const std::vector<ContentObject> none;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      if (pages[k] >= targets.size())
        return std::unexpected(tr("The page is not in the file.", "Die Seite ist nicht in der Datei."));
      QPDFPageObjectHelper page(targets[pages[k]]);
      ObjectRemover reader(page.getAttribute("/Resources", false), none, {});
      const bool whole = filter_page_content(page, reader);
      // The page's own streams stay as they are, unless something in them has to be left out
      // (and they could be read whole: other readers may make more or less of a damaged one).
      std::vector<Handle> streams;
      if (reader.rewritten && whole) {
        streams.push_back(pdf->newStream(isolated_content(reader)));
      } else {
        streams.push_back(pdf->newStream(std::string("q\n")));
        for (Handle stream : page.getPageContents()) streams.push_back(stream);
        streams.push_back(pdf->newStream(closing_content(reader)));
      }
      if (std::string drawn = take_overlay(*pdf, page, *overlay, k); !drawn.empty())
        streams.push_back(pdf->newStream(drawn));
      page.getObjectHandle().replaceKey("/Contents", Handle::newArray(streams));
    }
    return write_qpdf(*pdf, {.expected_size = bytes.size() + overlay_bytes.size()});
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

}  // namespace qv
