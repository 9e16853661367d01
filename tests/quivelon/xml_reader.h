#pragma once
// A small reader of well-formed XML, enough for XScreenSaver's hack descriptions: the
// declaration, comments, elements with quoted attributes, text and the five named
// entities. What it cannot take is an error, never skipped.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the character data directly inside it, entities replaced
  std::vector<XmlElement> children;

  std::optional<std::string> attribute(std::string_view key) const;
  // The first child named `child_name`, or null.
  const XmlElement* child(std::string_view child_name) const;
};

// The document's root element; throws std::runtime_error saying where it is malformed.
XmlElement parse_xml(std::string_view text);
XmlElement read_xml_file(const std::filesystem::path& path);

// Every element of the tree, the root first.
std::vector<const XmlElement*> all_elements(const XmlElement& root);
