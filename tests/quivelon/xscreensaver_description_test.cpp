// The saver's description for XScreenSaver's settings, held against the descriptions its
// own hacks install: the same elements and attributes, what the settings need of it, and
// nothing that would set an option of the saver's (only quiveopt does, behind its password).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/xml_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDescription = QUIVEOPT_SOURCE_DIR "/quivelon/xscreensaver.xml";
const fs::path kHackDescriptions = "/usr/share/xscreensaver/config";

// Each element's name, and the attributes it carries anywhere.
using Vocabulary = std::map<std::string, std::set<std::string>>;

void add_words(const XmlElement& root, Vocabulary& words) {
  for (const XmlElement* e : all_elements(root)) {
    std::set<std::string>& keys = words[e->name];
    for (const auto& attribute : e->attributes) keys.insert(attribute.first);
  }
}

class XScreenSaverDescription : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kHackDescriptions, ec)) {
      if (entry.path().extension() == ".xml") hacks_.push_back(entry.path());
    }
    std::sort(hacks_.begin(), hacks_.end());
  }
  void SetUp() override {
    if (hacks_.empty()) GTEST_SKIP() << "no hack descriptions (Debian package xscreensaver-data)";
    for (const fs::path& hack : hacks_) {
      SCOPED_TRACE(hack);
      ASSERT_NO_THROW(add_words(read_xml_file(hack), package_));
    }
    ASSERT_NO_THROW(ours_ = read_xml_file(kDescription));
  }

  static std::vector<fs::path> hacks_;
  Vocabulary package_;
  XmlElement ours_;
};

std::vector<fs::path> XScreenSaverDescription::hacks_;

TEST_F(XScreenSaverDescription, UsesOnlyTheElementsAndAttributesOfThePackagesOwn) {
  Vocabulary ours;
  add_words(ours_, ours);
  for (const auto& [element, keys] : ours) {
    SCOPED_TRACE(element);
    ASSERT_TRUE(package_.contains(element)) << "no hack of the package has it";
    for (const std::string& key : keys) EXPECT_TRUE(package_[element].contains(key)) << key;
  }
}

// The settings find a hack's description by its program's name and list it by its label;
// the package's descriptions declare ISO-8859-1, which ASCII text reads the same in.
TEST_F(XScreenSaverDescription, NamesTheSaverItsCommandAndWhatItShows) {
  EXPECT_EQ(ours_.name, "screensaver");
  EXPECT_EQ(ours_.attribute("name"), fs::path(kSaver).filename().string());
  EXPECT_FALSE(ours_.attribute("_label").value_or("").empty());
  const XmlElement* command = ours_.child("command");
  ASSERT_NE(command, nullptr);
  EXPECT_FALSE(command->attribute("arg").value_or("").empty());
  const XmlElement* description = ours_.child("_description");
  ASSERT_NE(description, nullptr);
  EXPECT_NE(description->text.find_first_not_of(" \n"), std::string::npos);
  for (const XmlElement* e : all_elements(ours_)) {
    for (const unsigned char c : e->text) EXPECT_LT(c, 0x80) << "in <" << e->name << ">";
  }
}

// The elements the package gives a switch to (arg, arg-set, arg-unset) are its settings'
// controls; only <command> of them belongs here.
TEST_F(XScreenSaverDescription, OffersNoControlThatWouldSetAnOption) {
  std::set<std::string> controls;
  for (const auto& [element, keys] : package_) {
    for (const char* key : {"arg", "arg-set", "arg-unset"}) {
      if (keys.contains(key) && element != "command") controls.insert(element);
    }
  }
  ASSERT_TRUE(controls.contains("number")) << "the package's own sliders went unseen";
  for (const XmlElement* e : all_elements(ours_))
    EXPECT_FALSE(controls.contains(e->name)) << e->name;
}

// The reader takes nothing malformed, so a description it reads is well formed.
TEST(XmlReader, RefusesWhatIsNotWellFormed) {
  for (const char* text : {
           "",
           "<a>",
           "<a></b>",
           "<a x=1/>",
           "<a x='1' x='2'/>",
           "<a/><b/>",
           "<a>&nbsp;</a>",
           "<a><!-- open </a>",
           "<a><![CDATA[x]]></a>",
       }) {
    EXPECT_THROW(parse_xml(text), std::runtime_error) << text;
  }
  const XmlElement e =
      parse_xml("<?xml version='1.0'?><!-- c --><a k=\"&lt;v&gt;\">x &amp; <b/>y</a>");
  EXPECT_EQ(e.attribute("k"), "<v>");
  EXPECT_EQ(e.text, "x & y");
  ASSERT_EQ(e.children.size(), 1u);
  EXPECT_EQ(e.children[0].name, "b");
}

}  // namespace
