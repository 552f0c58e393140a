/*
 * Exercises the xlsx reader and writer from cell addresses up to whole workbooks, including edits
 * saved back into an existing package. Tests that write get an empty folder of their own and work
 * there on copied fixtures or on a small package assembled from strings, so the source data is
 * only read. The editing tests collect the parts of a file, change cells through Workbook, save,
 * collect the parts again and compare the contents, then reopen the file to check what a reader
 * sees. Broken or refused input must end in XlsxError, whichever layer notices it.
 */
#include "xlsx.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>

namespace velk::xlsx {
namespace {

namespace fs = std::filesystem;

// Source folder of the fixtures. Read-only tests open files here directly; a test that saves must
// go through copy_fixture first, or later runs would start from changed data.
const fs::path kData = VELK_TEST_DATA_DIR;

CellValue num(double v) { return CellValue::of_number(v); }
CellValue txt(std::string v) { return CellValue::of_text(std::move(v)); }

class XlsxTest : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests do not meet each other's files. Leftovers
  // of an earlier run go first, because copy_file fails when its target exists. There is no
  // teardown, so the files of the last run stay on disk.
  void SetUp() override {
    dir_ = fs::path(VELK_BINARY_DIR) / "xlsx_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path copy_fixture(const std::string& name) {
    fs::path target = dir_ / name;
    fs::copy_file(kData / name, target);
    return target;
  }
  // A one-sheet workbook ("s") with the given sheet data and shared strings.
  fs::path minimal_workbook(const std::string& sheet_data, const std::string& shared = "") {
    // The reader has to follow the chain of relationships: the root one leads to xl/workbook.xml,
    // whose sheet entry has r:id "a", and that id leads to worksheets/s.xml. The ids and targets
    // in these strings must stay in step with the part names.
    Package package;
    package.set_part("_rels/.rels",
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    package.set_part("xl/workbook.xml",
                     R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="s" sheetId="1" r:id="a"/></sheets></workbook>)");
    package.set_part("xl/_rels/workbook.xml.rels",
                     R"(<Relationships><Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/s.xml"/>)"
                     R"(<Relationship Id="b" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    package.set_part("xl/worksheets/s.xml", "<worksheet><sheetData>" + sheet_data + "</sheetData></worksheet>");
    // Relationship "b" is declared either way, so with an empty argument it names a part that does
    // not exist. Opening such a workbook has to work as long as no cell needs a shared string.
    if (!shared.empty()) package.set_part("xl/sharedStrings.xml", shared);
    // The name is fixed, so a second call in the same test replaces the first workbook.
    fs::path path = dir_ / "minimal.xlsx";
    package.write(path);
    return path;
  }
  fs::path dir_;
};

TEST(CellAddressTest, ColumnsAndAddresses) {
  struct Case {
    std::string letters;
    int column;
  };
  // Letters count in base 26 without a zero digit: AD is 1*26 + 4 = 30, AY is 1*26 + 25 = 51, and
  // the last column XFD is 24*676 + 6*26 + 4 = 16384. Z to AA is the step where a plain base 26
  // conversion goes wrong.
  for (const Case& c : {Case{"A", 1}, {"Z", 26}, {"AA", 27}, {"AD", 30}, {"AY", 51}, {"XFD", 16384}}) {
    EXPECT_EQ(column_index(c.letters), c.column) << c.letters;
    EXPECT_EQ(column_letters(c.column), c.letters);
  }
  // Row comes before column in CellRef and cell_name, the reverse of the written address: B14 is
  // {14, 2}. Column 62 is 2*26 + 10, hence BJ.
  EXPECT_EQ(parse_cell_ref("B14"), (CellRef{14, 2}));
  EXPECT_EQ(cell_name(1301, 62), "BJ1301");
  // Missing letters or digits, row 0, trailing characters and the wrong order are refused, as are
  // the first column and the first row past the sheet's limits, XFE (16385) and 1048577.
  for (const char* bad : {"", "14", "B", "B0", "B1x", "XFE1", "A1048577", "1B"}) {
    EXPECT_THROW(parse_cell_ref(bad), XlsxError) << bad;
  }
}

TEST(CellValueTest, TextOfValues) {
  EXPECT_EQ(num(11360).to_text(), "11360");
  EXPECT_EQ(num(13390150).to_text(), "13390150");
  EXPECT_EQ(num(-0.125).to_text(), "-0.125");
  // The sum is not the double nearest to 0.3, and all 17 digits are needed to get the same double
  // back from the text. Rounding to fewer digits would alter values on a round trip.
  EXPECT_EQ(num(0.1 + 0.2).to_text(), "0.30000000000000004");
  EXPECT_EQ(CellValue::of_boolean(true).to_text(), "TRUE");
  EXPECT_EQ(CellValue{}.to_text(), "");
  // Text of length zero counts as empty, while the number 0 is a value.
  EXPECT_TRUE(txt("").is_empty());
  EXPECT_FALSE(num(0).is_empty());
}

TEST_F(XlsxTest, ReadsLibreOfficeWorkbook) {
  Workbook workbook = Workbook::open(kData / "lo_values.xlsx");
  EXPECT_EQ(workbook.sheet_names(), (std::vector<std::string>{"data", "two"}));
  const Sheet& sheet = workbook.sheet("data");
  struct Case {
    const char* address;
    CellValue value;
  };
  // Formula cells give their stored result. Text that looks like a number stays text, so B3 and C3
  // differ in type though both show 11360. Cells that do not exist, such as A2 and Z99, read as
  // empty instead of throwing.
  for (const Case& c : {Case{"A1", txt("name")}, {"B1", num(123)}, {"C1", num(246)} /* formula B1*2 */,
                        {"D1", num(1)}, {"E1", CellValue::of_error("#DIV/0!")}, {"A2", {}},
                        {"A3", txt("red and bold text")} /* rich text runs */, {"B3", txt("11360")},
                        {"C3", num(11360)}, {"D3", num(-0.125)}, {"A5", txt("神思者 ")},
                        {"C6", txt("namex")} /* string formula */, {"Z99", {}}}) {
    EXPECT_EQ(sheet.cell(c.address), c.value) << c.address;
  }
  // The extent is the highest used position, not a count: the used rows are 1, 3, 5 and 6, so
  // max_row is 6 while rows() has four entries. Looking up Z99 above must not have widened it.
  EXPECT_EQ(sheet.max_row(), 6);
  EXPECT_EQ(sheet.max_column(), 5);
  EXPECT_EQ(sheet.rows().size(), 4u) << "rows 2 and 4 hold no cells";
  EXPECT_EQ(workbook.sheet("two").cell(1, 1), txt("second"));
}

TEST_F(XlsxTest, ReadsRowsAndCellsWithoutReferences) {
  Workbook workbook = Workbook::open(kData / "handmade_inline.xlsx");
  EXPECT_EQ(workbook.sheet_names(), (std::vector<std::string>{"values", "other"}));
  const Sheet& sheet = workbook.sheet("values");
  struct Case {
    int row, column;
    CellValue value;
  };
  // A cell without a reference takes the column after the one before it. The cells of row 8 carry
  // none, so the first is A8 with 3.5 and the third is C8 with 5. Trailing spaces and the carriage
  // return in D7 must survive reading.
  for (const Case& c : {Case{1, 1, txt("剑魂")}, {1, 2, num(2.5)}, {1, 3, txt("炽天使 ")} /* runs, no phonetic */,
                        {2, 1, {}}, {3, 1, {}}, {3, 2, CellValue::of_boolean(false)}, {3, 3, num(10)},
                        {7, 4, txt("line\rbreak")}, {7, 5, txt("ab")}, {8, 1, num(3.5)}, {8, 3, num(5)}}) {
    EXPECT_EQ(sheet.cell(c.row, c.column), c.value) << cell_name(c.row, c.column);
  }
  EXPECT_EQ(sheet.max_row(), 8);
  EXPECT_EQ(sheet.max_column(), 5);
  EXPECT_EQ(workbook.sheet("other").cell("B2"), txt("kept"));
}

TEST_F(XlsxTest, BrokenContentEndsInXlsxError) {
  struct Case {
    const char* what;
    std::string sheet_data;
    std::string shared;
  };
  // Each entry is broken in one place. The shared string case asks for index 3 in a table whose
  // only valid index is 0, and the row case is one past the last row, 1048576.
  const Case cases[] = {
      {"malformed XML", "<row><c><v>1</v></row>", ""},
      {"malformed number", "<row><c><v>1,5</v></c></row>", ""},
      {"shared string out of range", R"(<row><c t="s"><v>3</v></c></row>)", "<sst><si><t>a</t></si></sst>"},
      {"row beyond the sheet", R"(<row r="1048577"><c><v>1</v></c></row>)", ""},
      {"malformed shared strings", R"(<row><c t="s"><v>0</v></c></row>)", "<sst><si><t>a</si></sst>"},
  };
  for (const Case& c : cases) {
    // Opening stands outside the expectation, so it must succeed even with a broken part inside;
    // the error has to come from sheet(), where the sheet and its strings are needed.
    Workbook workbook = Workbook::open(minimal_workbook(c.sheet_data, c.shared));
    EXPECT_THROW(workbook.sheet("s"), XlsxError) << c.what;
  }
  // With valid content an unknown sheet name is the only thing wrong, and the message must quote
  // that name so that a user can find the typo.
  Workbook workbook = Workbook::open(minimal_workbook("<row><c><v>1</v></c></row>"));
  try {
    workbook.sheet("lvl");
    FAIL() << "expected XlsxError";
  } catch (const XlsxError& error) {
    EXPECT_NE(std::string(error.what()).find("\"lvl\""), std::string::npos) << error.what();
  }
}

TEST_F(XlsxTest, PackagesThatAreNoWorkbookEndInXlsxError) {
  Package no_workbook;
  no_workbook.set_part("readme.txt", "hello");
  no_workbook.write(dir_ / "no_workbook.xlsx");
  Package bad_workbook;
  bad_workbook.set_part("xl/workbook.xml", "<workbook><sheets>");
  bad_workbook.write(dir_ / "bad_workbook.xlsx");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loop opens the file. Together with missing.xlsx this covers a file that is no zip archive and
  // one that does not exist.
  std::ofstream(dir_ / "text.xlsx") << "plain text";
  for (const char* name : {"no_workbook.xlsx", "bad_workbook.xlsx", "text.xlsx", "missing.xlsx"}) {
    EXPECT_THROW(Workbook::open(dir_ / name), XlsxError) << name;
  }
}

TEST_F(XlsxTest, HugeSharedStringTableIsRefused) {
  std::string shared = "<sst>";
  // Each entry takes 17 characters plus its digits, which makes about 2.19 million bytes in total,
  // roughly twice the limit of 1048576 set below.
  for (int i = 0; i < 100000; ++i) shared += "<si><t>s" + std::to_string(i) + "</t></si>";
  shared += "</sst>";
  fs::path path = minimal_workbook(R"(<row><c t="s"><v>0</v></c></row>)", shared);
  EXPECT_THROW(Workbook::open(path, PackageLimits{.max_part_size = 1 << 20}).sheet("s"), XlsxError);
  // The same file opens under the default limits, which shows that the size limit alone caused the
  // refusal. The temporary workbook lives until the comparison is done.
  EXPECT_EQ(Workbook::open(path).sheet("s").cell("A1"), txt("s0"));
}

// ---- writing ----

std::map<std::string, std::string> parts_of(const fs::path& path) {
  // Keyed by part name, so comparing two of these maps compares names and contents but not the
  // order of parts in the package.
  std::map<std::string, std::string> parts;
  Package package = Package::read(path);
  for (const PackagePart& part : package.parts()) parts[part.name] = part.data;
  return parts;
}

// Row and cell references of a sheet part in document order.
std::vector<std::string> cell_order(const std::string& sheet_xml) {
  pugi::xml_document document;
  document.load_string(sheet_xml.c_str());
  std::vector<std::string> refs;
  // Matching on the local name finds rows with or without a namespace prefix; the handmade sheet
  // writes its elements as x:row and x:c.
  for (pugi::xpath_node row : document.select_nodes("//*[local-name()='row']")) {
    refs.push_back(std::string("row ") + row.node().attribute("r").value());
    // A missing attribute yields an empty string, so a cell without a reference still takes a
    // place in the list.
    for (pugi::xml_node cell : row.node().children()) refs.push_back(cell.attribute("r").value());
  }
  return refs;
}

TEST_F(XlsxTest, WritingCellsKeepsEveryOtherPart) {
  fs::path path = copy_fixture("handmade_inline.xlsx");
  auto before = parts_of(path);
  {
    // The inner block ends the workbook's life before the file is read again, so the checks below
    // see only what save wrote.
    Workbook workbook = Workbook::open(path);
    workbook.set_number("values", 3, 3, 42);            // had formula B1*4 and a style
    workbook.set_text("values", 5, 2, "  new row ");     // row 5 between rows 3 and 7
    workbook.set_text("values", 7, 1, "before D7");     // cell before existing ones
    workbook.set_number("values", 1, 26, 0.1);          // beyond the last column
    workbook.set_empty("values", 1, 2);
    // The text contains something that looks like an _xHHHH_ escape and a control character that
    // XML 1.0 cannot hold. Both need escaping on writing, or reading would turn _x0041_ into A or
    // fail on the character.
    workbook.set_text("values", 2, 1, "odd _x0041_ \x01 text");
    EXPECT_EQ(workbook.sheet("values").cell("C3"), num(42)) << "reads see writes before saving";
    workbook.save();
  }
  auto after = parts_of(path);
  for (const auto& [name, data] : before) {
    // These four parts are expected to change or vanish and are checked one by one below;
    // everything else must match byte for byte.
    if (name == "xl/worksheets/sheet1.xml" || name == "xl/calcChain.xml" || name == "[Content_Types].xml" ||
        name == "xl/_rels/workbook.xml.rels") {
      continue;
    }
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), data) << name << " changed";
  }
  // The removed formula makes the calculation chain stale: it goes, with its
  // relationship and content type, and nothing else of those parts.
  EXPECT_FALSE(after.count("xl/calcChain.xml"));
  EXPECT_EQ(after.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_NE(after.at("xl/_rels/workbook.xml.rels").find("sharedStrings.xml"), std::string::npos);
  EXPECT_EQ(after.at("[Content_Types].xml").find("calcChain"), std::string::npos);
  EXPECT_NE(after.at("[Content_Types].xml").find("/xl/worksheets/sheet2.xml"), std::string::npos);

  const std::string& sheet_xml = after.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet_xml.find(R"(<x:col min="1" max="1" width="30" customWidth="1"/>)"), std::string::npos);
  // The overwritten cell keeps its style index and the sheet's prefix, and its formula element is
  // gone.
  EXPECT_NE(sheet_xml.find(R"(<x:c s="1" r="C3"><x:v>42</x:v></x:c>)"), std::string::npos) << sheet_xml;
  // Rows and cells must stay in ascending order. B1 was emptied but remains as an element, row 5
  // was inserted between 3 and 7, and A7 was put before D7.
  EXPECT_EQ(cell_order(sheet_xml),
            (std::vector<std::string>{"row 1", "A1", "B1", "C1", "Z1", "row 2", "A2", "row 3", "A3", "B3", "C3",
                                      "row 5", "B5", "row 7", "A7", "D7", "E7", "row 8", "", "", ""}))
      << "an untouched row keeps its cells without references";

  Workbook reopened = Workbook::open(path);
  const Sheet& sheet = reopened.sheet("values");
  struct Case {
    const char* address;
    CellValue value;
  };
  // B8 is found by counting, since its row was left without references; writing elsewhere must not
  // shift it.
  for (const Case& c : {Case{"C3", num(42)}, {"B5", txt("  new row ")}, {"A7", txt("before D7")},
                        {"D7", txt("line\rbreak")}, {"Z1", num(0.1)}, {"B1", {}}, {"A1", txt("剑魂")},
                        {"A2", txt("odd _x0041_ \x01 text")}, {"B8", num(4)}}) {
    EXPECT_EQ(sheet.cell(c.address), c.value) << c.address;
  }
  EXPECT_EQ(reopened.sheet("other").cell("B2"), txt("kept"));
}

TEST_F(XlsxTest, WritingTheAnchorOfASharedFormulaKeepsTheGroupsValues) {
  fs::path path = copy_fixture("handmade_inline.xlsx");
  {
    Workbook workbook = Workbook::open(path);
    // A8 holds the formula text that the other cells of the group refer to by index. Once it is
    // overwritten, they must drop their formulas and keep their stored results, so B8 stays 4 and
    // C8 stays 5 instead of being recomputed from 7.
    workbook.set_number("values", 8, 1, 7);
    workbook.save();
  }
  std::string sheet_xml = parts_of(path).at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet_xml.find("si=\"0\""), std::string::npos) << "no cell may point at the removed formula";
  Workbook reopened = Workbook::open(path);
  const Sheet& sheet = reopened.sheet("values");
  EXPECT_EQ(sheet.cell("A8"), num(7));
  EXPECT_EQ(sheet.cell("B8"), num(4));
  EXPECT_EQ(sheet.cell("C8"), num(5));
}

TEST_F(XlsxTest, WritingPlainCellsKeepsTheCalculationChain) {
  fs::path path = copy_fixture("lo_values.xlsx");
  fs::path chain = copy_fixture("handmade_inline.xlsx");
  auto before = parts_of(chain);
  {
    Workbook workbook = Workbook::open(chain);
    // This cell holds no formula, so the chain still lists the right cells and neither it nor its
    // content type entry may be touched.
    workbook.set_text("other", 2, 2, "changed");
    workbook.save();
  }
  auto after = parts_of(chain);
  EXPECT_EQ(after.at("xl/calcChain.xml"), before.at("xl/calcChain.xml"));
  EXPECT_EQ(after.at("[Content_Types].xml"), before.at("[Content_Types].xml"));

  before = parts_of(path);
  {
    Workbook workbook = Workbook::open(path);
    workbook.set_number("two", 3, 2, 1.5);
    workbook.save_as(dir_ / "copy.xlsx");
  }
  EXPECT_EQ(parts_of(path), before) << "save_as leaves the source alone";
  after = parts_of(dir_ / "copy.xlsx");
  // Only the sheet that was written may differ in the copy.
  for (const auto& [name, data] : before) {
    if (name != "xl/worksheets/sheet2.xml") EXPECT_EQ(after.at(name), data) << name;
  }
  Workbook copy = Workbook::open(dir_ / "copy.xlsx");
  EXPECT_EQ(copy.sheet("two").cell("B3"), num(1.5));
  EXPECT_EQ(copy.sheet("two").cell("A1"), txt("second"));
  EXPECT_EQ(copy.sheet("data").cell("C1"), num(246));
}

TEST_F(XlsxTest, FailedSaveLeavesTheFileAsItWas) {
  fs::path path = copy_fixture("lo_values.xlsx");
  auto before = parts_of(path);
  Workbook workbook = Workbook::open(path);
  workbook.set_number("data", 1, 1, 5);
  // Replacing a file by renaming needs write permission on the folder only, so save has to respect
  // the file's own mode for this to fail.
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_THROW(workbook.save(), XlsxError);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(parts_of(path), before);
  // Unknown sheets and row 0 are rejected by the setter itself, without waiting for a save; rows
  // count from 1.
  EXPECT_THROW(workbook.set_number("missing", 1, 1, 1), XlsxError);
  EXPECT_THROW(workbook.set_number("data", 0, 1, 1), XlsxError);
}

}  // namespace
}  // namespace velk::xlsx
