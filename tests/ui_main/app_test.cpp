// The executable's dispatch: with arguments the console command, which must work without
// any display; without arguments the window.
#include "test_files.h"

#include <gtest/gtest.h>

TEST(StartupDispatch, ArgumentsRunTheConsoleCommandWithoutADisplay)
{
    // The xcb platform without a display cannot make an application object: any use of the
    // window system would abort.
    const zuna_test::CommandResult result =
        zuna_test::RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                               "QT_QPA_PLATFORM=xcb", ZUNA_UMD_EXE, "--help"},
                              true);
    EXPECT_EQ(result.m_nStatus, 0) << result.m_strOut;
    EXPECT_EQ(result.m_strOut.rfind("ZUNA_UMD Console Command Mode\n", 0), 0u) << result.m_strOut;

    const zuna_test::CommandResult failed = zuna_test::RunCommand(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", ZUNA_UMD_EXE,
         "--iso=/nonexistent/a.iso", "--file=/nonexistent/b"},
        true);
    EXPECT_EQ(failed.m_nStatus, 255) << failed.m_strOut;
}

TEST(StartupDispatch, NoArgumentsOpenTheWindow)
{
    // The window keeps running until it is closed: after three seconds it is still there and
    // ends only because it is told to (timeout's status 124), having printed no console banner.
    const zuna_test::CommandResult result = zuna_test::RunCommand(
        {"env", "QT_QPA_PLATFORM=offscreen", "timeout", "-s", "TERM", "3", ZUNA_UMD_EXE}, true);
    EXPECT_EQ(result.m_nStatus, 124) << result.m_strOut;
    EXPECT_EQ(result.m_strOut.find("Console Command Mode"), std::string::npos) << result.m_strOut;
}
