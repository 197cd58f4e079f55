// The window against zuna-iso ls: a folder of 10,000 files entered and shown in the window's
// list, and an image of 100,000 files opened and its root shown, each timed against the same
// listing by "zuna-iso ls" (a whole process: start, open, list, print). Runs alternate, and
// the medians are printed with their ratio; the window should stay within 2x.
//
//   bench_window_list [runs]        (QT_QPA_PLATFORM=offscreen without a display)
#include "bench_tree_image.h"

#include "ui/main/zuna_umd_dlg.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> a_values)
{
    std::sort(a_values.begin(), a_values.end());
    return a_values[a_values.size() / 2];
}

double TimeLs(const std::string& a_strImage, const std::string& a_strDir)
{
    const std::string strCommand = std::string("\"") + ZUNA_ISO_BINARY + "\" ls \"" + a_strImage +
                                   "\" " + a_strDir + " >/dev/null";
    const auto start = Clock::now();
    if (std::system(strCommand.c_str()) != 0)
        std::fprintf(stderr, "zuna-iso ls failed\n");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WaitIdle(const CZUNA_UMDDlg& a_dlg)
{
    while (a_dlg.IsBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Opens the image in a fresh window, enters a_strDir when given, and waits until the list
// shows it. The root is shown before the image's free space is counted: the clock stops when
// its rows are in the list, and the count finishes before the window goes.
double TimeWindow(const std::string& a_strImage, const std::string& a_strDir)
{
    CZUNA_UMDDlg dlg;
    const auto start = Clock::now();
    if (!dlg.m_core.OpenImage(QString::fromStdString(a_strImage).toStdU16String(), false))
        std::fprintf(stderr, "the window did not open the image\n");
    while (dlg.IsBusy() && dlg.m_core.List().Rows().empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!dlg.IsImageOpen())
        std::fprintf(stderr, "the window did not open the image\n");
    if (!a_strDir.empty())
    {
        WaitIdle(dlg);
        dlg.m_core.EnterFolder(a_strDir);
        WaitIdle(dlg);
    }
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    WaitIdle(dlg);
    return dMs;
}

void Compare(const char* a_pszName, const std::string& a_strImage, const std::string& a_strDir,
             int a_nRuns)
{
    std::vector<double> ls;
    std::vector<double> window;
    TimeLs(a_strImage, a_strDir); // page cache warm for both
    for (int i = 0; i < a_nRuns; ++i)
    {
        ls.push_back(TimeLs(a_strImage, a_strDir));
        window.push_back(TimeWindow(a_strImage, a_strDir));
    }
    const double dLs = Median(ls);
    const double dWindow = Median(window);
    std::printf("%-32s zuna-iso ls %8.1f ms   window %8.1f ms   ratio %.2f\n", a_pszName, dLs,
                dWindow, dWindow / dLs);
}
} // namespace

int main(int argc, char** argv)
{
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zuna_bench_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    BenchTreeImage folder;
    BenchTreeImage large;
    const std::string strFolder = (dir / "folder.iso").string();
    const std::string strLarge = (dir / "large.iso").string();
    if (!WriteBenchTreeImage(strFolder, 10000, 10000, folder) ||
        !WriteBenchTreeImage(strLarge, 100000, 1000, large))
    {
        std::fprintf(stderr, "cannot write the images\n");
        return 1;
    }
    Compare("10,000-file folder", strFolder, "D000000", nRuns);
    Compare("100,000-file image, its root", strLarge, "", nRuns);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
