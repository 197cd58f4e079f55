// The Win32 window against zuna-iso.exe ls: a folder of 10,000 files opened, entered and shown
// in the window's list (painted on the screen), timed against the same listing by
// "zuna-iso.exe ls" (a whole process: start, open, list, print to NUL). Runs alternate, and the
// medians are printed with their ratio; the window should stay within 2x. The Windows build
// makes it; bench/win32_list_bench.sh runs it under Wine on a virtual display.
//
//   bench_win32_list <zuna-iso.exe> [runs]
#include "bench_tree_image.h"

#include "storage/zuna_text.h"
#include "ui/win32/win32_main_dlg.h"
#include "ui/win32/win32_settings.h"

#include <commctrl.h>
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kFiles = 10000;

double Median(std::vector<double> a_values)
{
    std::sort(a_values.begin(), a_values.end());
    return a_values[a_values.size() / 2];
}

double MsSince(Clock::time_point a_start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - a_start).count();
}

// Runs the window's messages until its core is idle and none is waiting.
void Pump(CWin32MainDlg& a_dlg)
{
    for (;;)
    {
        MSG msg{};
        bool bAny = false;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            bAny = true;
            if (!a_dlg.PreTranslate(msg))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        if (!bAny && !a_dlg.Core().IsBusy())
            return;
        if (!bAny)
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// zuna-iso.exe ls of the folder, as a process of its own with its output going to NUL.
double TimeLs(const std::wstring& a_strExe, const std::wstring& a_strImage,
              const std::wstring& a_strDir)
{
    std::wstring strCommand = L"\"" + a_strExe + L"\" ls \"" + a_strImage + L"\" " + a_strDir;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    const HANDLE hNul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hNul;
    si.hStdOutput = hNul;
    si.hStdError = hNul;
    PROCESS_INFORMATION pi{};
    const Clock::time_point start = Clock::now();
    if (!::CreateProcessW(nullptr, strCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &si, &pi))
    {
        std::fprintf(stderr, "zuna-iso.exe cannot be started (%lu)\n", ::GetLastError());
        std::exit(1);
    }
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    const double dMs = MsSince(start);
    DWORD uExit = 1;
    ::GetExitCodeProcess(pi.hProcess, &uExit);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(hNul);
    if (uExit != 0)
    {
        std::fprintf(stderr, "zuna-iso.exe ls failed (exit %lu)\n", uExit);
        std::exit(1);
    }
    return dMs;
}

// A fresh window, shown; then, timed: the image opened, the folder entered, its rows painted.
double TimeWindow(const std::u16string& a_strImage, const std::string& a_strDir)
{
    CIniSettings settings{std::u16string()};
    CWin32MainDlg dlg(settings, std::u16string());
    if (!dlg.Create(::GetModuleHandleW(nullptr)))
    {
        std::fprintf(stderr, "the window cannot be created\n");
        std::exit(1);
    }
    bool bFailed = false;
    dlg.m_messageSeam = [&](const CoreMessage& a_message)
    {
        std::fprintf(stderr, "the window says: %s\n", ZunaU16ToUtf8(a_message.m_strText).c_str());
        bFailed = true;
    };
    ::ShowWindow(dlg.Handle(), SW_SHOW);
    ::UpdateWindow(dlg.Handle());
    Pump(dlg);

    const Clock::time_point start = Clock::now();
    dlg.Core().OpenImage(a_strImage, false);
    Pump(dlg);
    dlg.Core().EnterFolder(a_strDir);
    Pump(dlg);
    ::UpdateWindow(dlg.Handle());
    ::UpdateWindow(dlg.List());
    const double dMs = MsSince(start);
    if (bFailed || ListView_GetItemCount(dlg.List()) != kFiles)
    {
        std::fprintf(stderr, "the window does not list the folder (%d rows)\n",
                     static_cast<int>(ListView_GetItemCount(dlg.List())));
        std::exit(1);
    }
    return dMs;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bench_win32_list <zuna-iso.exe> [runs]\n");
        return 2;
    }
    const int nRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                              ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    const HRESULT hrOle = ::OleInitialize(nullptr);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("zuna_bench_win32_" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path image = dir / "folder.iso";
    BenchTreeImage folder;
    if (!WriteBenchTreeImage(image.string(), kFiles, kFiles, folder))
    {
        std::fprintf(stderr, "cannot write the image\n");
        return 1;
    }
    const std::wstring strExe = std::filesystem::path(argv[1]).wstring();
    const std::string strDir = "D000000";
    const std::wstring strDirW(strDir.begin(), strDir.end());
    const std::u16string strImage = image.u16string();

    std::vector<double> ls;
    std::vector<double> window;
    TimeLs(strExe, image.wstring(), strDirW); // the page cache warm for both
    TimeWindow(strImage, strDir);
    for (int i = 0; i < nRuns; ++i)
    {
        ls.push_back(TimeLs(strExe, image.wstring(), strDirW));
        window.push_back(TimeWindow(strImage, strDir));
    }
    const double dLs = Median(ls);
    const double dWindow = Median(window);
    std::printf("%-32s zuna-iso.exe ls %8.1f ms   Win32 window %8.1f ms   ratio %.2f\n",
                "10,000-file folder", dLs, dWindow, dWindow / dLs);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (SUCCEEDED(hrOle))
        ::OleUninitialize();
    return 0;
}
