#include "console/zuna_iso/cli.h"

#include <cstdint>

const std::vector<CliCommand>& CliCommands()
{
    static const std::vector<CliCommand> s_commands = {
        {"info",
         "IMAGE [--json]",
         "show the game, sector form, volume and free space of an image",
         "Prints the sector form (2048, raw mode 1, raw mode 2 form 1), the volume identifier,\n"
         "the image kind it opens as, the total number of blocks, the free blocks, the number\n"
         "of free runs and the largest free run; for a compressed image (CSO, ZSO) also its\n"
         "format, its block size and the file's size against the image's. For a game image it\n"
         "starts with what PSP_GAME/PARAM.SFO and UMD_DATA.BIN say: title, disc ID, disc\n"
         "version, required system version, region, category and parental level, each when the\n"
         "image has it; a damaged PARAM.SFO is reported and the rest is shown all the same.",
         1,
         1,
         {"--json"},
         {},
         CmdInfo},
        {"ls",
         "IMAGE [DIR] [-R] [--json]",
         "list a directory of an image",
         "Lists the entries of DIR (default: the root) with their kind, LBA, size and recording\n"
         "date; folders first, then files, each in the order of the directory. -R lists every\n"
         "directory below DIR as well.",
         1,
         2,
         {"-R", "--json"},
         {},
         CmdLs},
        {"extract",
         "IMAGE PATH... -o FOLDER",
         "copy files or directory trees out of an image",
         "Copies each PATH (a file, or a directory with everything below it) into FOLDER.\n"
         "A PATH of \"/\" copies the whole image.",
         2,
         SIZE_MAX,
         {},
         {"-o"},
         CmdExtract},
        {"import",
         "IMAGE DISKPATH... [--dir DIR]",
         "import files and folders into an image",
         "Imports each disk file or folder into DIR of the image (default: the root), as the\n"
         "ZUNA_UMD console command does: files of the same name are replaced, folders are\n"
         "imported with everything in them, the image grows when it is full.",
         2,
         SIZE_MAX,
         {},
         {"--dir"},
         CmdImport},
        {"mkdir",
         "IMAGE PATH | IMAGE DIR NAME",
         "create a directory in an image",
         "Creates the directory PATH (\"/PSP_GAME/NEW\"), or NAME inside DIR (\"/\" for the\n"
         "root). The name may use letters, digits, dot and underscore and is stored in upper\n"
         "case, as the image's names are; an existing directory of that name is kept. The\n"
         "directories above it must exist.",
         2,
         3,
         {},
         {},
         CmdMkdir},
        {"rm",
         "IMAGE PATH [-r]",
         "remove a file or directory from an image",
         "Removes the file or directory PATH (\"/PSP_GAME/USRDIR/OLD.BIN\") from the image;\n"
         "the blocks it held become free. A directory that is not empty is removed with\n"
         "everything in it only with -r. The root cannot be removed.",
         2,
         2,
         {"-r"},
         {},
         CmdRm},
        {"mv",
         "IMAGE PATH NEWNAME",
         "rename a file or directory in an image",
         "Gives the file or directory PATH the name NEWNAME in the same directory. The name\n"
         "may use letters, digits, dot and underscore and is stored in upper case, as the\n"
         "image's names are; a name the directory holds already is refused. A file whose\n"
         "name carries a version (\";1\") keeps one; on a Rock Ridge image the name readers\n"
         "show changes with it.",
         3,
         3,
         {},
         {},
         CmdMv},
        {"write-at",
         "IMAGE PATH OFFSET DISKFILE",
         "overwrite part of a file in an image",
         "Writes the whole of DISKFILE into the image file PATH from byte OFFSET on (decimal,\n"
         "or hexadecimal with 0x). The file grows when the write ends past its end.",
         4,
         4,
         {},
         {},
         CmdWriteAt},
        {"expand",
         "IMAGE BLOCKS",
         "grow an image by a number of free blocks",
         "Appends BLOCKS zeroed 2048-byte blocks to the volume.",
         2,
         2,
         {},
         {},
         CmdExpand},
        {"mkpatch",
         "BASE MODIFIED PATCH.zifp [--crc]",
         "make a file-pack patch",
         "Writes every file of MODIFIED that is new or differs from BASE into PATCH.zifp.\n"
         "--crc records each base file's CRC-32, so that applying the patch checks that the\n"
         "target still holds the base version. Both images are opened read-only.",
         3,
         3,
         {"--crc"},
         {},
         CmdMkpatch},
        {"applypatch",
         "IMAGE PATCH.zifp",
         "apply a file-pack patch to an image",
         "Checks the whole patch (and, when it records base CRC-32s, every file it replaces)\n"
         "before anything is written, then writes its files into IMAGE.",
         2,
         2,
         {},
         {},
         CmdApplypatch},
        {"compact",
         "IMAGE [--move] [--dry-run] [--json]",
         "cut an image after its last used block, moving files down into free blocks if asked",
         "Cuts IMAGE after its last used block (descriptors, path tables, folders and files)\n"
         "and prints its size before and after, and the size --move would reach. Replacing\n"
         "files by larger ones leaves their old blocks free; with --move every file that lies\n"
         "after free blocks first moves down into them, lowest first, its record follows, and\n"
         "each move is printed as \"PATH OLD-LBA -> NEW-LBA\". A game that reads a file by its\n"
         "sector number breaks when the file moves, so files move only with --move. --dry-run\n"
         "prints the same and writes nothing. All or nothing, as every change: the cut is the\n"
         "change's commit, and a compact interrupted before it is undone at the next open. A\n"
         "compressed image (CSO, ZSO) is written anew, shorter.",
         1,
         1,
         {"--move", "--dry-run", "--json"},
         {},
         CmdCompact},
        {"verify",
         "IMAGE",
         "check an image, every raw sector frame and every compressed block",
         "Opens the image with every check of the volume and its block map; for raw 2352-byte\n"
         "images also checks the sync, address, mode, EDC and P/Q parity of every sector and\n"
         "reports the first bad sectors. For a compressed image (CSO, ZSO), whose header and\n"
         "block index the open checks, it decompresses every block, checks that each gives\n"
         "exactly its size and reports the first bad blocks.",
         1,
         1,
         {},
         {},
         CmdVerify},
        {"compress",
         "IMAGE OUT [--format cso|zso] [--block N] [--level 1-12]",
         "write an image as a compressed CSO or ZSO image",
         "Writes IMAGE (a plain image of 2048-byte sectors, or a compressed one) to OUT as a\n"
         "compressed image: CSO, blocks of raw DEFLATE (the default), or with --format zso ZSO,\n"
         "blocks of LZ4. --block sets the bytes of image per block, a power of two from 2048\n"
         "(the default, which every loader reads) to 262144; --level goes from 1 (fastest) to\n"
         "12 (smallest), 6 by default. Blocks are compressed on every core. OUT takes its name\n"
         "only once it is whole and on the disk: a failure or Ctrl+C leaves no new file, and a\n"
         "file OUT that was there before stays as it was. IMAGE is only read. Images of raw\n"
         "2352-byte sectors are not compressed, and OUT may not be IMAGE itself.",
         2,
         2,
         {},
         {"--format", "--block", "--level"},
         CmdCompress},
        {"decompress",
         "IMAGE OUT",
         "write the plain image a CSO or ZSO image holds",
         "Writes the plain image that the compressed image IMAGE holds to OUT, decompressing\n"
         "on every core; every block must decompress to exactly its size. OUT takes its name\n"
         "only once it is whole and on the disk, as with compress; IMAGE is only read.",
         2,
         2,
         {},
         {},
         CmdDecompress},
        {"sfo",
         "IMAGE [--json] [--set KEY=VALUE...]",
         "list or change the keys of the game's PARAM.SFO",
         "Lists every key of PSP_GAME/PARAM.SFO with its format, its used and maximum length\n"
         "and its value. With --set, the arguments after IMAGE are KEY=VALUE settings, all made\n"
         "in one change or none: every key must exist, and a key that holds an integer takes a\n"
         "number (decimal, or 0x and hex digits). A value longer than its key's room makes the\n"
         "table larger (the file grows); otherwise it is written in place.",
         1,
         SIZE_MAX,
         {"--json", "--set"},
         {},
         CmdSfo},
        {"recover",
         "IMAGE [--rollback | --discard]",
         "show, roll back or discard the rollback journal of an interrupted change",
         "Shows what IMAGE.zuna-journal holds: whose it is and whether an open would apply it,\n"
         "whether the change it protects was interrupted, finished or never wrote, the image's\n"
         "size before the change and the blocks it holds. An open rolls back a journal of your\n"
         "own by itself; a journal of another user, a link, or one that others may write is\n"
         "left alone and the image opens for reading only until you decide here.\n"
         "--rollback undoes the interrupted change (whoever owns the journal: check it first)\n"
         "and deletes the journal; --discard says what is lost, keeps the image as it is and\n"
         "deletes the journal.",
         1,
         1,
         {"--rollback", "--discard"},
         {},
         CmdRecover},
    };
    return s_commands;
}

const CliCommand* FindCliCommand(const std::string& a_strName)
{
    for (const CliCommand& command : CliCommands())
        if (a_strName == command.m_pszName)
            return &command;
    return nullptr;
}
