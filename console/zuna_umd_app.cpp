#include "console/zuna_umd_app.h"

#include "console/console_command.h"
#include "console/parent_console.h"
#include "operations/iso_operations.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_disk_path.h"

namespace
{
// Whether the arguments are one file that opens as an image: what "Open with" and a drop on
// the program give, opened in the window. Every other argument list is the console command.
bool IsOneImageArgument(int argc, char** argv)
{
#ifdef ZUNA_WINDOW_OPENS_IMAGE_ARGUMENT
    if (argc != 2 || argv[1] == nullptr || argv[1][0] == '-')
        return false;
    ZunaPathInfo info;
    if (ZunaGetPathInfo(argv[1], info) != 0 || info.m_kind != ZunaPathKind::File)
        return false;
    const std::u16string strPath = ZunaDiskPathToU16(argv[1]);
    for (const int32_t nKind : {kIsoKindUmd, kIsoKindGeneric})
    {
        CIsoOperations ops;
        if (ops.OpenImage(strPath.c_str(), 0, nKind))
            return true;
    }
    return false;
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}
} // namespace

int CZUNA_UMDApp::Run(int argc, char** argv)
{
    if (argc > 1 && !IsOneImageArgument(argc, argv))
    {
        // No window system: the console command needs no display.
        AttachParentConsole();
        m_bConsoleMode = true;
        m_nConsoleExitCode = RunConsoleCommand(argc, argv);
        return m_nConsoleExitCode;
    }
    return RunZunaWindow(argc, argv);
}
