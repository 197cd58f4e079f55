// The main window's remembered settings: read when the window is made, written when it goes;
// an image that opens joins the recent list at once.
#include "ui/main/dlg_settings.h"

#include "ui/common/zuna_sort_list.h"
#include "ui/main/ui_texts.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

namespace
{
const QString kKeyGeometry = QStringLiteral("window/geometry");
const QString kKeyColumns = QStringLiteral("list/columns");

// The pickers whose folders are kept, each under its own key.
struct KeptFolder
{
    const char* pszKey;
    std::unique_ptr<CZUNAFileDialog_Open> CCommandPickers::*pPicker;
};
constexpr KeptFolder kKeptFolders[] = {
    {"folders/image", &CCommandPickers::m_pImage},
    {"folders/addFile", &CCommandPickers::m_pAddFile},
    {"folders/replaceFile", &CCommandPickers::m_pReplaceFile},
    {"folders/offsetFile", &CCommandPickers::m_pOffsetFile},
    {"folders/patch", &CCommandPickers::m_pPatch},
    {"folders/baseImage", &CCommandPickers::m_pBaseImage},
};
const QString kKeyNewPatchDir = QStringLiteral("folders/newPatch");

// A folder worth starting a picker in: one that still exists.
bool UsableFolder(const QString& a_strDir)
{
    return !a_strDir.isEmpty() && QFileInfo(a_strDir).isDir();
}
} // namespace

std::unique_ptr<QSettings> ZunaWindowSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("ZUNA_UMD"), QStringLiteral("zuna_umd"));
}

void CZUNA_UMDDlg::LoadSettings()
{
    const std::unique_ptr<QSettings> pSettings = ZunaWindowSettings();
    QSettings& settings = *pSettings;

    const QByteArray geometry = settings.value(kKeyGeometry).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    // Widths a header can show; anything else (a damaged file) keeps the default.
    const QVariantList widths = settings.value(kKeyColumns).toList();
    if (widths.size() == m_listFiles->columnCount())
        for (int nCol = 0; nCol < widths.size(); ++nCol)
        {
            const int nWidth = widths[nCol].toInt();
            if (nWidth >= 16 && nWidth <= 4000)
                m_listFiles->setColumnWidth(nCol, nWidth);
        }

    for (const KeptFolder& kept : kKeptFolders)
    {
        const QString strDir = settings.value(QString::fromLatin1(kept.pszKey)).toString();
        if (UsableFolder(strDir))
            KeptPicker(m_pickers.*kept.pPicker, QString()).SetDir(strDir);
    }
    const QString strNewPatchDir = settings.value(kKeyNewPatchDir).toString();
    if (UsableFolder(strNewPatchDir))
        KeptPicker(m_pickers.m_pNewPatch, QString(), QString::fromUtf16(kPatchExtension))
            .SetDir(strNewPatchDir);
    // The export folder and the recent images are the core's (CWindowCore).
    ShowRecentImages();
}

void CZUNA_UMDDlg::SaveSettings()
{
    const std::unique_ptr<QSettings> pSettings = ZunaWindowSettings();
    QSettings& settings = *pSettings;
    settings.setValue(kKeyGeometry, saveGeometry());
    QVariantList widths;
    for (int nCol = 0; nCol < m_listFiles->columnCount(); ++nCol)
        widths << m_listFiles->columnWidth(nCol);
    settings.setValue(kKeyColumns, widths);
    for (const KeptFolder& kept : kKeptFolders)
        if (const auto& pPicker = m_pickers.*kept.pPicker; pPicker && !pPicker->GetDir().isEmpty())
            settings.setValue(QString::fromLatin1(kept.pszKey), pPicker->GetDir());
    if (m_pickers.m_pNewPatch && !m_pickers.m_pNewPatch->GetDir().isEmpty())
        settings.setValue(kKeyNewPatchDir, m_pickers.m_pNewPatch->GetDir());
    // The core keeps the export folder; the one the window was left with is saved too.
    if (!m_strOutDir.empty())
        m_core.Settings().SetText(kSettingExportDir, m_strOutDir);
}

QStringList CZUNA_UMDDlg::RecentImages() const
{
    QStringList paths;
    for (const std::u16string& strPath : m_core.RecentImages())
        paths << QString::fromStdU16String(strPath);
    return paths;
}

void CZUNA_UMDDlg::ShowRecentImages()
{
    const QStringList recent = RecentImages();
    if (recent == m_shownRecent && m_pMenuRecent->actions().size() == recent.size())
    {
        m_pBtnRecent->setEnabled(!recent.isEmpty());
        return;
    }
    m_shownRecent = recent;
    m_pMenuRecent->clear();
    for (const QString& strPath : recent)
    {
        QAction* pAction = m_pMenuRecent->addAction(QDir::toNativeSeparators(strPath));
        // Queued: opening renews this menu, which must not happen inside its own action.
        connect(
            pAction, &QAction::triggered, this, [this, strPath] { OnRecentImage(strPath); },
            Qt::QueuedConnection);
    }
    m_pBtnRecent->setEnabled(!recent.isEmpty());
}

void CZUNA_UMDDlg::OnRecentImage(const QString& a_strPath)
{
    // An image that no longer opens leaves the list (its failure is shown as usual).
    OpenIso(a_strPath, true);
}
