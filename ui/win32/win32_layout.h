// Keeps a dialog's controls in place as the window grows or shrinks: each control is tied to
// the left or right edge, the top or bottom edge, or stretches between them.
#pragma once

#include <vector>
#include <windows.h>

enum : unsigned
{
    kAnchorLeft = 1,
    kAnchorRight = 2,
    kAnchorTop = 4,
    kAnchorBottom = 8,
};

class CWin32Layout
{
public:
    // Takes the controls' places in the dialog as it is now (its template size).
    void Attach(HWND a_hDlg);
    // a_uAnchors: the kAnchor... edges the control keeps its distance to.
    void Add(int a_nId, unsigned a_uAnchors);
    // Moves every control for the dialog's client area as it is now.
    void Apply();
    // The smallest window size: the template's.
    SIZE MinTrackSize() const { return m_minTrack; }

private:
    struct Item
    {
        HWND m_hWnd;
        RECT m_rect;
        unsigned m_uAnchors;
    };
    HWND m_hDlg = nullptr;
    SIZE m_client0{}; // client size the places were taken at
    SIZE m_minTrack{};
    std::vector<Item> m_items;
};
