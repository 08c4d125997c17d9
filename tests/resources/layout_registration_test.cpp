// Registration of the embedded layout and logo in wxWidgets' in-memory file
// system. Needs no display: the document is read and parsed, not shown.
#include "app/resources/layout_resources.h"

#include <gtest/gtest.h>

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/resources/log_collector.h"

namespace {

// Reaches the file system's handler list, which wxFileSystem keeps protected. The
// memory handler has no class information of its own, hence dynamic_cast.
class CHandlerCount : public wxFileSystem {
public:
  // The handler list is static, so this counts for the whole process and not for one wxFileSystem
  // object.
  static int MemoryHandlers() {
    int count = 0;
    for (wxList::compatibility_iterator node = m_Handlers.GetFirst(); node; node = node->GetNext()) {
      if (dynamic_cast<wxMemoryFSHandlerBase*>(node->GetData()) != nullptr) ++count;
    }
    return count;
  }

  static void RemoveMemoryHandlers() {
    // The handlers are gathered first, because removing one while walking the list would
    // invalidate the node in hand.
    std::vector<wxFileSystemHandler*> found;
    for (wxList::compatibility_iterator node = m_Handlers.GetFirst(); node; node = node->GetNext()) {
      auto* handler = static_cast<wxFileSystemHandler*>(node->GetData());
      if (dynamic_cast<wxMemoryFSHandlerBase*>(handler) != nullptr) found.push_back(handler);
    }
    // RemoveHandler takes the handler out of the list and hands it back, leaving the caller to
    // delete it.
    for (wxFileSystemHandler* handler : found) delete wxFileSystem::RemoveHandler(handler);
  }
};

// Returns the whole content, or a marker text when the file does not exist, so that a missing file
// differs from an empty one.
std::string ReadMemoryFile(const wxString& url) {
  wxFileSystem fs;
  // OpenFile gives the caller ownership; the stream below belongs to the file and lives as long as
  // it does.
  std::unique_ptr<wxFSFile> file(fs.OpenFile(url));
  if (!file) return "<not found>";
  wxInputStream* in = file->GetStream();
  std::string bytes;
  char buffer[4096];
  while (!in->Eof()) {
    in->Read(buffer, sizeof buffer);
    // The last block is usually shorter than the buffer, so the count actually read decides how
    // much is kept.
    bytes.append(buffer, in->LastRead());
    // Ends the loop on a read that yields nothing, even if the end is not flagged.
    if (in->LastRead() == 0) break;
  }
  return bytes;
}

// Reads a big-endian number; the caller makes sure that four bytes exist at the position. The
// casts keep a byte such as 0xF3 from being widened as a negative char, which would set the higher
// bits too.
std::uint32_t U32(const std::string& s, std::size_t at) {
  return std::uint32_t(static_cast<unsigned char>(s[at])) << 24 |
         std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
         std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}

// Collects wx's messages around each test. Handlers and loaded documents are global to wx and
// survive from one test to the next, so a test has to establish the starting state it relies on.
class LayoutRegistration : public testing::Test {
protected:
  void SetUp() override { m_previous = wxLog::SetActiveTarget(&m_log); }
  void TearDown() override {
    // Flushed before the switch, so that late messages still land in m_log and are seen by the
    // check below.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(m_previous);
    EXPECT_TRUE(m_log.messages.empty()) << m_log.messages.front();
  }

  CLogCollector m_log;
  wxLog* m_previous = nullptr;
};

TEST_F(LayoutRegistration, MakesTheDocumentAndTheLogoReadableAsMemoryFiles) {
  InitLayoutResources();
  const std::string doc = ReadMemoryFile("memory:XRC_resource/gui$._gui.xrc");
  ASSERT_NE(doc, "<not found>");
  // Searching backwards from position 0 can match at the start only, which makes this a prefix
  // test.
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", 0), 0u);
  // back() is undefined on an empty string.
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.back(), '\n');

  // The logo for the layout, and the one drawn at twice its size for scaled displays.
  const struct {
    const char* url;
    std::uint32_t width;
    std::uint32_t height;
  } logos[] = {
      {"memory:XRC_resource/gui$logo.png", 243, 51},
      {"memory:XRC_resource/gui$logo@2x.png", 486, 102},
  };
  for (const auto& expected : logos) {
    SCOPED_TRACE(expected.url);
    const std::string logo = ReadMemoryFile(expected.url);
    // The 8-byte PNG signature and the complete IHDR chunk, 4 + 4 + 13 + 4 bytes, make 33. The
    // offsets used below all lie within them.
    ASSERT_GE(logo.size(), 33u);
    EXPECT_EQ(logo.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(logo.substr(12, 4), "IHDR");
    // The width follows the signature, the chunk length and the chunk type: 8 + 4 + 4 = 16. For
    // the plain logo the bytes are 00 00 00 F3, which is 243.
    EXPECT_EQ(U32(logo, 16), expected.width);
    EXPECT_EQ(U32(logo, 20), expected.height);
    EXPECT_EQ(logo[24], 8);  // bits per sample
    EXPECT_EQ(logo[25], 2);  // colour type: RGB, no alpha
  }
}

TEST_F(LayoutRegistration, RemovesTheDummyFileAgain) {
  InitLayoutResources();
  // A leftover file without content would give an empty string and fail here as well.
  EXPECT_EQ(ReadMemoryFile("memory:XRC_resource/dummy_file"), "<not found>");
}

TEST_F(LayoutRegistration, InstallsOneMemoryHandlerWhenThereIsNone) {
  // An earlier test in the same process may have installed one.
  CHandlerCount::RemoveMemoryHandlers();
  ASSERT_EQ(CHandlerCount::MemoryHandlers(), 0);
  InitLayoutResources();
  EXPECT_EQ(CHandlerCount::MemoryHandlers(), 1);
}

TEST_F(LayoutRegistration, AddsNoSecondHandlerWhenOneIsInstalled) {
  // Brings about the starting state of exactly one handler, whichever tests ran before. The file
  // system owns what is added.
  if (CHandlerCount::MemoryHandlers() == 0) wxFileSystem::AddHandler(new wxMemoryFSHandler);
  InitLayoutResources();
  EXPECT_EQ(CHandlerCount::MemoryHandlers(), 1);
}

TEST_F(LayoutRegistration, RunningItTwiceKeepsOneHandlerAndOneDocument) {
  InitLayoutResources();
  // The second call is the one under test: it must find the handler and the files of the first and
  // cope with both.
  InitLayoutResources();
  EXPECT_EQ(CHandlerCount::MemoryHandlers(), 1);
  EXPECT_NE(ReadMemoryFile("memory:XRC_resource/gui$._gui.xrc"), "<not found>");
  // The loader holds the document once: one unload empties it.
  EXPECT_TRUE(wxXmlResource::Get()->Unload(AppResources::kLayoutUrl));
  // A second copy in the loader would make this succeed.
  EXPECT_FALSE(wxXmlResource::Get()->Unload(AppResources::kLayoutUrl));
  // The loader is empty by now, so this also shows that the layout can be registered again after
  // an unload.
  InitLayoutResources();
  EXPECT_NE(wxXmlResource::Get()->GetResourceNode("ID_PANEL"), nullptr);
}

TEST_F(LayoutRegistration, LoadsTheDocumentIntoTheLayoutLoader) {
  InitLayoutResources();
  // Returns the parsed XML node without creating a window, which is why no display is needed. The
  // loader keeps ownership.
  const wxXmlNode* panel = wxXmlResource::Get()->GetResourceNode("ID_PANEL");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetAttribute("class"), "wxPanel");
  // The class is looked up under this name when the panel is built, so a program that loads it
  // must define one called the same.
  EXPECT_EQ(panel->GetAttribute("subclass"), "myXRCPanel");
  const wxXmlNode* frame = wxXmlResource::Get()->GetResourceNode("ID_FRAME");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetAttribute("class"), "wxFrame");
  EXPECT_EQ(frame->GetAttribute("subclass"), "myXrcFrame");
}

TEST_F(LayoutRegistration, TheDocumentDeclaresItsEncodingNamespaceAndVersion) {
  InitLayoutResources();
  // Parsed afresh from the memory file, independently of the loader's own copy.
  wxXmlDocument doc;
  wxFileSystem fs;
  std::unique_ptr<wxFSFile> file(fs.OpenFile(AppResources::kLayoutUrl));
  ASSERT_TRUE(file);
  ASSERT_TRUE(doc.Load(*file->GetStream()));
  // Lower-cased because the spelling of an encoding name is not case-sensitive.
  EXPECT_EQ(doc.GetFileEncoding().Lower(), "windows-1252");
  const wxXmlNode* root = doc.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "resource");
  EXPECT_EQ(root->GetAttribute("version"), "2.3.0.1");
  EXPECT_EQ(root->GetAttribute("xmlns"), "http://www.wxwidgets.org/wxxrc");

  std::vector<std::string> objects;
  // Text and comment nodes can stand between the objects, so non-elements are skipped.
  for (const wxXmlNode* n = root->GetChildren(); n; n = n->GetNext())
    if (n->GetType() == wxXML_ELEMENT_NODE)
      objects.push_back((n->GetAttribute("name") + " " + n->GetAttribute("class")).ToStdString());
  EXPECT_EQ(objects, (std::vector<std::string>{"ID_FRAME wxFrame", "ID_PANEL wxPanel"}));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // wxBase only: no application object and no display.
  wxInitializer wx(argc, argv);
  if (!wx.IsOk()) {
    fprintf(stderr, "wxWidgets did not initialise\n");
    return 1;
  }
  // The tests finish before wx goes out of scope, and its destructor then shuts the library down.
  return RUN_ALL_TESTS();
}
