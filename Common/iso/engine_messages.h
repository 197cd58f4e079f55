// The image engine's message table (entry 0 is never raised) and the names of its numbers.
#pragma once

#include <cstdint>

constexpr uint32_t kEngineMessageCount = 51;

const char16_t* const* EngineMessageTable();

// Message numbers raised by the engine; the texts are in the table under the same numbers.
enum : uint32_t
{
    kEngMsgUnknownRawMode = 1,       // a raw image in a sector mode the engine does not know
    kEngMsgMapCreate = 2,            // the block map could not be made
    kEngMsgMapReserved = 3,          // the reserved area before the root directory is unusable
    kEngMsgMapRoot = 4,              // the root directory's blocks cannot be claimed
    kEngMsgNotCd001 = 5,             // block 16 holds no CD001 descriptor
    kEngMsgDescriptorVersion = 6,    // %d type, %d version of the descriptor at block 16
    kEngMsgBlockSizeCopies = 7,      // the two copies of the block size differ
    kEngMsgBlockSize = 8,            // %d the block size, when not 2048
    kEngMsgRootRecordLength = 9,     // the root record is not 34 bytes long
    kEngMsgVolumeSpaceCopies = 10,   // the two copies of the volume size differ
    kEngMsgPathTableSizeCopies = 11, // the two copies of the path table size differ
    kEngMsgVolumeSetCopies = 12,     // the two copies of the volume set size differ
    kEngMsgRootRecord = 13,          // the root record fails the record check
    kEngMsgSecondPrimary = 14,       // block 17 is another primary descriptor
    kEngMsgSupplementary = 15,       // block 17 is a supplementary descriptor
    kEngMsgUnknownDescriptor = 16,   // block 17 is neither a terminator nor a known descriptor
    kEngMsgBadArgument = 17,         // a call's arguments are out of range
    kEngMsgPastDirectoryEnd = 18,    // %d block index, %d block count: an offset past the directory
    kEngMsgStepPastDirectoryEnd = 19, // %08X directory size, %d offset, %d last record start
    kEngMsgReadDirectory = 20,        // a directory block cannot be read
    kEngMsgNameCrossesBlock = 21, // a record's name reaches past the room for records in its block
    kEngMsgBadRecord = 22,        // a record fails the record check
    kEngMsgNotDirectory = 23,     // the record given is not a sound directory record
    kEngMsgNoDotRecord = 24,      // the directory does not begin with its own record
    kEngMsgNoDotDotRecord = 25,   // the directory's second record is not its parent's
    kEngMsgClaimBlocks = 26,      // a record's blocks are claimed already or lie outside the volume
    kEngMsgEmptyName = 27,        // an empty name to look up
    kEngMsgNotFound = 28,         // no record of that name
    kEngMsgReadNameTooLong = 29,  // the record for the name to read would pass 250 bytes
    kEngMsgReadRecordLength = 30, // the record found is not as long as the engine writes it
    kEngMsgFileTooShort = 31,     // the file holds fewer bytes than asked for
    kEngMsgReadData = 32,         // file data cannot be read
    kEngMsgWriteOutput = 33,      // the output takes fewer bytes than given
    kEngMsgWriteNameTooLong = 34, // the record for the name to write would pass 250 bytes
    kEngMsgIsDirectory = 35,      // the name to write is a directory
    kEngMsgFileInTheWay = 36,     // a file holds the name of the directory to create
    kEngMsgWriteRecordLength = 37,   // the record found is not as long as the engine writes it
    kEngMsgReleaseBlocks = 38,       // the file's blocks cannot be given up
    kEngMsgGrowImage = 39,           // no free run is large enough and the image cannot grow
    kEngMsgReleaseAfterGrowth = 40,  // the file's blocks cannot be given up in the grown map
    kEngMsgAllocateAfterGrowth = 41, // no free run is large enough even after growth
    kEngMsgMoveNeedsOffsetZero = 42, // the file must move, which only a write at offset 0 may do
    kEngMsgNewFileOffset = 43,       // a new file must be written from offset 0
    kEngMsgDirectoryFull = 44,       // the directory has no room for another record
    kEngMsgWriteFile = 45,  // the file cannot be written (no longer raised; the number stays taken)
    kEngMsgReadSource = 46, // the source gives fewer bytes than asked for
    kEngMsgPsxVersion = 47, // the file structure version is not 1
    kEngMsgNotUmd = 48,     // the volume is not a UMD's
    kEngMsgUmdVersion = 49, // the file structure version is neither 1 nor 2
    kEngMsgReadImage = 50,  // the image's first blocks cannot be read
};

// Messages of the rollback journal and of writing the image back, and later ones, numbered on
// after the table; a language file replaces them like the table's.
enum : uint32_t
{
    kEngMsgJournalCreate = 51,     // %ls journal, %ls system text
    kEngMsgJournalWrite = 52,      // %ls journal, %ls system text
    kEngMsgJournalForeign = 53,    // %ls journal
    kEngMsgJournalDamaged = 54,    // %ls journal
    kEngMsgJournalRollback = 55,   // %ls journal, %ls system text
    kEngMsgImageWriteBack = 56,    // %ls system text
    kEngMsgJournalNeedsWrite = 57, // %ls journal, %ls system text
    kEngMsgJournalOff = 58,
    kEngMsgCancelled = 59,  // the operation's progress object asked it to stop
    kEngMsgNoXaArea = 60,   // the directory records carry no CD-XA system use area
    kEngMsgNoDiskRoom = 61, // %lld blocks, %ls system text: the disk cannot hold the grown image
    kEngMsgJournalUndone = 62,    // %ls image: an open rolled back an interrupted change
    kEngMsgJournalUntrusted = 63, // %ls image, %ls journal, %ls why (64-69), %ls owner, %ls image
    kEngMsgTrustSymbolicLink = 64, // why a journal is not trusted: ...
    kEngMsgTrustNotRegular = 65,
    kEngMsgTrustLinks = 66,
    kEngMsgTrustOthersWrite = 67,
    kEngMsgTrustOwner = 68,
    kEngMsgTrustUnknown = 69,
    kEngMsgEnhancedDescriptor = 70, // block 17 is an enhanced volume descriptor (ISO 9660:1999)
    // A compressed image (CSO, ZSO) refused:
    kEngMsgCsoHeader = 71,     // a version, block size or index shift not supported
    kEngMsgCsoTooLarge = 72,   // the size it claims passes what an image can hold
    kEngMsgCsoIndexShort = 73, // the file ends inside the block index
    kEngMsgCsoIndexOrder = 74, // %d block: its index entry goes backwards or past the end
    kEngMsgCsoBlock = 75,      // %d block: empty, too short, or not its size when decompressed
    kEngMsgCsoRawSectors = 76, // it holds raw 2352-byte sectors
};
constexpr uint32_t kEngineJournalMessageEnd = 77;

// The text of one of those messages; null for any other number.
const char16_t* EngineJournalMessage(uint32_t a_nMessage);
