// ZUNA_UMD: the program's only main(). The application object decides between the console
// import command (arguments) and the window (none).
#include "console/zuna_umd_app.h"

int main(int argc, char** argv)
{
    CZUNA_UMDApp app;
    return app.Run(argc, argv);
}
