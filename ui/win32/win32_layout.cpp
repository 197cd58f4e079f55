/*
 * Shifts or stretches a dialog's controls by the change in client size since Attach. Attach comes
 * first, since Add stores each rectangle in that dialog's client coordinates. Apply starts from
 * those stored rectangles, not from the present ones, so repeated sizing does not add up.
 */
#include "ui/win32/win32_layout.h"

void CWin32Layout::Attach(HWND a_hDlg)
{
    m_hDlg = a_hDlg;
    RECT rc{};
    ::GetClientRect(a_hDlg, &rc);
    m_client0 = {rc.right - rc.left, rc.bottom - rc.top};
    RECT rcWindow{};
    ::GetWindowRect(a_hDlg, &rcWindow);
    m_minTrack = {rcWindow.right - rcWindow.left, rcWindow.bottom - rcWindow.top};
}

void CWin32Layout::Add(int a_nId, unsigned a_uAnchors)
{
    const HWND h = ::GetDlgItem(m_hDlg, a_nId);
    // An id the dialog does not have is passed over.
    if (h == nullptr)
        return;
    RECT rc{};
    ::GetWindowRect(h, &rc);
    ::MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rc), 2);
    m_items.push_back({h, rc, a_uAnchors});
}

void CWin32Layout::Apply()
{
    RECT rc{};
    ::GetClientRect(m_hDlg, &rc);
    const int nDx = rc.right - m_client0.cx;
    const int nDy = rc.bottom - m_client0.cy;
    HDWP hDwp = ::BeginDeferWindowPos(static_cast<int>(m_items.size()));
    for (const Item& item : m_items)
    {
        RECT r = item.m_rect;
        // Right alone moves the control, left and right together stretch it: with nDx 50, 100..180
        // becomes 150..230 or 100..230.
        if (item.m_uAnchors & kAnchorRight)
        {
            r.right += nDx;
            if (!(item.m_uAnchors & kAnchorLeft))
                r.left += nDx;
        }
        if (item.m_uAnchors & kAnchorBottom)
        {
            r.bottom += nDy;
            if (!(item.m_uAnchors & kAnchorTop))
                r.top += nDy;
        }
        if (hDwp != nullptr)
            hDwp = ::DeferWindowPos(hDwp, item.m_hWnd, nullptr, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hDwp != nullptr)
        ::EndDeferWindowPos(hDwp);
    ::InvalidateRect(m_hDlg, nullptr, TRUE);
}
