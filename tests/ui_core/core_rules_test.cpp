// The core's rules that need no image: which commands each state allows, the list's order and
// sort, the size column, failure texts split for a box.
#include "core_fixture.h"

#include "ui/core/failure_split.h"
#include "ui/core/ui_texts.h"

namespace
{
TEST(CoreState, CommandsFollowTheImageStateAndTheBusyFlag)
{
    // The tests never set a field here, so the expectations below rest on a default selection that
    // enables neither Export nor Replace.
    const CoreSelection none;
    CoreSelection oneFile;
    oneFile.m_nRows = 1;
    oneFile.m_bSingleFile = true;
    // The single-file flag keeps its default, and that alone sets this selection apart from the
    // one-file one: Replace is expected for one file and refused for one folder.
    CoreSelection oneFolder;
    oneFolder.m_nRows = 1;
    CoreSelection two;
    two.m_nRows = 2;

    CoreWindowState noImage;
    CoreWindowState readOnly;
    readOnly.m_image = CoreImageState::ReadOnly;
    CoreWindowState writable;
    writable.m_image = CoreImageState::Writable;
    // Copied from the writable state, so the two differ only in the busy and cancellable flags. In
    // the table, CancelJob is the only command whose last two columns differ.
    CoreWindowState busy = writable;
    busy.m_bBusy = true;
    busy.m_bCancellable = true;

    struct Case
    {
        CoreCommand command;
        // A reference, not a copy, so the selections must outlive the table; they do, being
        // declared earlier in the same test.
        const CoreSelection& selection;
        bool bNone, bReadOnly, bWritable, bBusy;
    };
    const Case cases[] = {
        {CoreCommand::OpenImage, none, true, true, true, true},
        {CoreCommand::About, none, true, true, true, true},
        {CoreCommand::Language, none, true, true, true, true},
        {CoreCommand::CancelJob, none, false, false, false, true},
        {CoreCommand::Up, none, false, true, true, true},
        {CoreCommand::CreatePatch, none, false, true, true, true},
        {CoreCommand::ApplyPatch, none, false, false, true, true},
        {CoreCommand::Expand, none, false, false, true, true},
        {CoreCommand::Export, none, false, false, false, false},
        {CoreCommand::Export, two, false, true, true, true},
        // A read-only image offers no writing command at all.
        {CoreCommand::AddFile, none, false, false, true, true},
        {CoreCommand::AddFolder, two, false, false, true, true},
        {CoreCommand::Drop, none, false, false, true, true},
        {CoreCommand::Replace, oneFile, false, false, true, true},
        {CoreCommand::Replace, oneFolder, false, false, false, false},
        {CoreCommand::Replace, two, false, false, false, false},
        {CoreCommand::ImportAtOffset, oneFile, false, false, true, true},
        {CoreCommand::Delete, two, false, false, true, true},
        {CoreCommand::Rename, oneFolder, false, false, true, true},
        {CoreCommand::Rename, two, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // A failure in the loop reports the same source line for every row, so the trace adds the
        // command's number. Rows that share a command, such as the two for Export, still look
        // alike in it.
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_EQ(CommandEnabled(noImage, c.command, c.selection), c.bNone);
        EXPECT_EQ(CommandEnabled(readOnly, c.command, c.selection), c.bReadOnly);
        EXPECT_EQ(CommandEnabled(writable, c.command, c.selection), c.bWritable);
        EXPECT_EQ(CommandEnabled(busy, c.command, c.selection), c.bBusy);
    }
    // The list needs an image, read-only being enough, and is shut while a job runs even though
    // the image is writable.
    EXPECT_FALSE(ListEnabled(noImage));
    EXPECT_TRUE(ListEnabled(readOnly));
    EXPECT_FALSE(ListEnabled(busy));
}

// Sets the stored name and the shown name from one string, so the two agree. Position and size
// default to 0 for cases that only look at names.
CoreEntry Entry(bool a_bDir, const std::string& a_strName, uint32_t a_uLba = 0,
                uint32_t a_uSize = 0)
{
    CoreEntry entry;
    entry.m_bDir = a_bDir;
    entry.m_strName = a_strName;
    entry.m_strShown = U16(a_strName);
    entry.m_uLba = a_uLba;
    entry.m_uSize = a_uSize;
    return entry;
}

// Reads the names in row order, so a single vector comparison checks both which rows are present
// and how they are ordered.
std::vector<std::string> Names(const CListModel& a_list)
{
    std::vector<std::string> names;
    for (const CoreEntry& entry : a_list.Rows())
        names.push_back(entry.m_strName);
    return names;
}

TEST(CoreList, FoldersFirstSizesByValueAndTheSortStaysForTheNextFolder)
{
    // One model serves the whole test. Each step starts from the sort column and direction the
    // step before left, so the blocks can't be reordered freely.
    CListModel list;
    // The positions 40, 30 and 20 run against the order given. A list sorted by position would
    // begin its files with C.BIN and fail the first check.
    list.SetEntries({Entry(false, "b.bin", 40, 900), Entry(true, "Z"),
                     Entry(false, "a.bin", 30, 10000), Entry(true, "M"),
                     Entry(false, "C.BIN", 20, 95)});
    // The directory's order, folders first.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Z", "M", "b.bin", "a.bin", "C.BIN"}));
    EXPECT_EQ(list.Folders(), 2);
    EXPECT_EQ(list.Files(), 3);

    // The first click sorts ascending, by value (95 < 900 < 10000, not as text).
    list.ClickHeading(CoreSortColumn::Size);
    EXPECT_TRUE(list.SortAscending());
    // Compared as text the sizes would run 10000, 900, 95 and put a.bin first. The two folders
    // both have size 0 and keep their given order, Z before M, in both directions.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Z", "M", "C.BIN", "b.bin", "a.bin"}));
    list.ClickHeading(CoreSortColumn::Size);
    EXPECT_FALSE(list.SortAscending());
    // Folders stay above the files in either direction.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Z", "M", "a.bin", "b.bin", "C.BIN"}));

    list.ClickHeading(CoreSortColumn::Name);
    // The size column was descending, so this shows that a click on a different heading starts
    // ascending again rather than carrying the direction over.
    EXPECT_TRUE(list.SortAscending());
    // Folders are sorted among themselves too, M before Z. C.BIN comes last because case is
    // ignored; by character code its capital C would come before a.bin.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"M", "Z", "a.bin", "b.bin", "C.BIN"}));

    // Another folder keeps the window's sort.
    list.SetEntries({Entry(false, "y", 1, 1), Entry(false, "x", 2, 2)});
    EXPECT_EQ(list.SortColumn(), CoreSortColumn::Name);
    // The entries went in as y, x, so coming out as x, y proves the kept sort was applied to the
    // new rows, not just remembered.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "y"}));

    list.SetEntries({Entry(false, "EBOOT.BIN"), Entry(false, "DATA.BIN"), Entry(true, "BOOT")});
    list.SetFilter(u"boot");
    // The filter ignores case and matches inside a name: EBOOT.BIN contains the text from its
    // second letter, while DATA.BIN is dropped.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"BOOT", "EBOOT.BIN"}));
    EXPECT_EQ(list.Files(), 2); // the counts are the folder's, whatever the filter
}

TEST(CoreList, SizesInBytesAndInUnits)
{
    EXPECT_EQ(U8(FormatSizeColumn(0)), "0");
    EXPECT_EQ(U8(FormatSizeColumn(1023)), "1,023");
    // Units begin at 1024 and show one decimal: 1536 / 1024 = 1.5, while 1023 above stays a plain
    // number.
    EXPECT_EQ(U8(FormatSizeColumn(1536)), "1,536 (1.5 KB)");
    // 1,887,436,800 / 1,073,741,824 is about 1.76, which is rounded up to 1.8 rather than cut to
    // 1.7.
    EXPECT_EQ(U8(FormatSizeColumn(1887436800)), "1,887,436,800 (1.8 GB)");
    // The second argument replaces only the grouping mark. The decimal mark stays a point, and a
    // whole result keeps its decimal, 3.0.
    EXPECT_EQ(U8(FormatSizeColumn(3145728, u'.')), "3.145.728 (3.0 MB)");
    EXPECT_EQ(U8(FormatSizeShort(512)), "512 B");
}

TEST(CoreFailure, MessagesOnceAndLocationsAsDetails)
{
    // The input repeats one message and puts rulers of equal signs between the blocks. The split
    // drops the rulers, keeps the first "No room left" only, and moves the file and line entries
    // to the details.
    const CoreFailureText text =
        SplitFailure(u"Writing into the image failed\r\n=============================\r\nfile: "
                     u"Common/iso/zuna_iso_base.cpp\r\nline: 412\r\nNo room left\r\n"
                     u"=============================\r\nNo room left\r\n");
    // Messages are joined by an empty line, and neither part ends in a line break.
    EXPECT_EQ(U8(text.m_strText), "Writing into the image failed\r\n\r\nNo room left");
    EXPECT_EQ(U8(text.m_strDetails), "file: Common/iso/zuna_iso_base.cpp\r\nline: 412");
}
} // namespace

namespace
{
TEST_F(CoreTest, ACancelTooLateToStopTheChangeSaysItWasKept)
{
    CJobProgress progress;
    // Makes the job cancellable, without which the request on the next line would be ignored. The
    // request then stays pending for all three outcomes below.
    progress.Reset(true);
    progress.RequestCancel();
    CIsoOperations iso;
    // The operation succeeded although Cancel was pressed: the change stays, and the user is
    // told so.
    CoreOutcome late;
    // The first number is non-zero when the operation succeeded, the second when a failed change
    // could not be undone.
    EndOperation(late, 1, 0, iso, progress);
    EXPECT_TRUE(late.m_bOk);
    EXPECT_TRUE(late.m_bLateCancel);
    // Success is reported as true, and the box becomes a hint although the caller passed the error
    // kind.
    EXPECT_TRUE(m_core.ReportOutcome(late, CoreBoxKind::Error));
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Hint);
    EXPECT_EQ(m_view.m_messages[0].m_strText, m_core.Text(kUiTextLateCancel));

    // It failed after Cancel and was undone: a cancellation. Not undone: a failure.
    CoreOutcome undone;
    // Both failures share this error text and the pending cancel, so only the last number, 0 or 1,
    // decides whether the outcome counts as cancelled.
    iso.m_strError.Assign(u"stopped");
    EndOperation(undone, 0, 0, iso, progress);
    EXPECT_TRUE(undone.m_bCancelled);
    CoreOutcome broken;
    EndOperation(broken, 0, 1, iso, progress);
    EXPECT_FALSE(broken.m_bCancelled);
    // A job that cannot stop takes no Cancel at all.
    progress.Reset(false);
    progress.RequestCancel();
    // This also shows that the reset cleared the earlier request; had it survived, the result
    // would be true.
    EXPECT_FALSE(progress.CancelRequested());
}
} // namespace
