// ZUNA_UMD: the program's only main(). The application object decides between the console
// import command (arguments) and the window (none).
#include "console/zuna_umd_app.h"
#include "storage/zuna_stdio.h"

int main(int argc, char** argv)
{
    // UTF-8 arguments on every system (Windows: from the UTF-16 command line).
    CZunaMainArgs args(argc, argv);
    CZUNA_UMDApp app;
    return app.Run(args.Count(), args.Argv());
}
