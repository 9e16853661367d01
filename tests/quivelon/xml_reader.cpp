/*
 * A recursive-descent parser over one string_view and an offset into it, with lookups on the tree
 * it builds. parse_xml makes a Reader, whose document() takes the root and what may surround it,
 * while element() calls itself for a child. The helpers that consume input move the shared offset
 * pos_ past what they accepted, so their order is the grammar. The first mismatch throws with that
 * offset, and a caller gets a whole tree or none. The tree holds its own strings, so the parsed
 * text may go once parse_xml returns.
 */
#include "tests/quivelon/xml_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: a byte of a multi-byte character ends the name.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  XmlElement document() {
    skip_misc();
    if (!at("<")) fail("no root element");
    XmlElement root = element();
    skip_misc();
    // In "<a/><b/>" the root ends at offset 4, where the second element is refused.
    if (pos_ != text_.size()) fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("XML at offset " + std::to_string(pos_) + ": " + why);
  }
  // pos_ moves only over matched text, so it is at most text_.size(), as substr needs; at the end
  // the view is empty and matches no token.
  bool at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  void expect(std::string_view s) {
    if (!at(s)) fail("expected '" + std::string(s) + "'");
    pos_ += s.size();
  }
  void skip_spaces() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  // Up to and past `end`.
  std::string_view until(std::string_view end) {
    const std::size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) fail("no '" + std::string(end) + "'");
    const std::string_view part = text_.substr(pos_, found - pos_);
    pos_ = found + end.size();
    return part;
  }
  // Spaces, comments and processing instructions (the declaration) between the parts.
  void skip_misc() {
    for (;;) {
      skip_spaces();
      if (at("<!--")) {
        until("-->");
      } else if (at("<?")) {
        until("?>");
      } else {
        return;
      }
    }
  }
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    if (pos_ == start) fail("expected a name");
    return std::string(text_.substr(start, pos_ - start));
  }
  // One pass that never rescans its output: "&amp;lt;" becomes "&lt;", not "<". Numeric references
  // are not in the table and fail.
  std::string decoded(std::string_view raw) const {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
      // Only attribute values can get here with a '<', since element() cuts its text at the next
      // one.
      if (raw[i] == '<') fail("'<' in text or a value");
      if (raw[i] != '&') {
        out += raw[i++];
        continue;
      }
      bool known = false;
      for (const auto& [entity, c] : kEntities) {
        if (raw.substr(i).starts_with(entity)) {
          out += c;
          i += entity.size();
          known = true;
          break;
        }
      }
      if (!known) fail("an entity this reader does not know");
    }
    return out;
  }
  void attributes(XmlElement& e) {
    for (;;) {
      skip_spaces();
      if (at("/>") || at(">")) return;
      std::string key = name();
      // Tests presence, not content, so a repeat of an empty value is refused too.
      if (e.attribute(key)) fail("attribute " + key + " twice");
      skip_spaces();
      expect("=");
      skip_spaces();
      if (!at("\"") && !at("'")) fail("an unquoted value");
      // The opening quote is also the terminator, so the other kind may stand inside the value.
      const std::string quote(1, text_[pos_++]);
      e.attributes.emplace_back(std::move(key), decoded(until(quote)));
    }
  }
  XmlElement element() {
    expect("<");
    XmlElement e;
    e.name = name();
    attributes(e);
    if (at("/>")) {
      pos_ += 2;
      return e;
    }
    expect(">");
    for (;;) {
      const std::size_t next = text_.find('<', pos_);
      if (next == std::string_view::npos) fail("<" + e.name + "> is never closed");
      // Text around children and comments is joined: "x &amp; <b/>y" gives "x & y", without where
      // <b/> stood.
      e.text += decoded(text_.substr(pos_, next - pos_));
      pos_ = next;
      if (at("</")) break;
      // Must come before the "<!" test, which a comment would match as well.
      if (at("<!--")) {
        until("-->");
      } else if (at("<![CDATA[") || at("<!") || at("<?")) {
        fail("markup this reader does not take");
      } else {
        e.children.push_back(element());
      }
    }
    expect("</");
    if (name() != e.name) fail("<" + e.name + "> closed by another name");
    skip_spaces();
    expect(">");
    return e;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Preorder; the pointers lead into the caller's tree and hold only while it lives and its children
// vectors stay unchanged.
void collect(const XmlElement& e, std::vector<const XmlElement*>& out) {
  out.push_back(&e);
  for (const XmlElement& c : e.children) collect(c, out);
}

}  // namespace

// nullopt means absent; an attribute with an empty value gives an empty string.
std::optional<std::string> XmlElement::attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return v;
  }
  return std::nullopt;
}

const XmlElement* XmlElement::child(std::string_view child_name) const {
  for (const XmlElement& c : children) {
    if (c.name == child_name) return &c;
  }
  return nullptr;
}

XmlElement parse_xml(std::string_view text) {
  return Reader(text).document();
}

XmlElement read_xml_file(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are, so the offset in an error is the offset in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_xml(text);
}

std::vector<const XmlElement*> all_elements(const XmlElement& root) {
  std::vector<const XmlElement*> out;
  collect(root, out);
  return out;
}
