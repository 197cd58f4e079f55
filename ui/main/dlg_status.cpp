// The main window's figures and status line: sizes grouped the way the window's language
// writes numbers, and one line saying what the open image is (plain or raw and which mode),
// whether it can be written and how much room the disk under it has left.
#include "ui/main/zuna_umd_dlg.h"

#include "localisation/zuna_locale.h"
#include "storage/zuna_format.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/ui_texts.h"

#include <QLabel>
#include <QStorageInfo>

QLocale CZUNA_UMDDlg::NumberLocale() const
{
    QLocale locale;
    // The built-in texts are Chinese, and so are their numbers.
    if (m_languages.m_lcidCurrent == 0 || !LocaleFromLcid(m_languages.m_lcidCurrent, locale))
        locale = QLocale(QLocale::Chinese, QLocale::China);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale;
}

QString CZUNA_UMDDlg::FormatSize(uint32_t a_uBytes) const
{
    // Every digit, in groups, and from 1 KB on the size in units: 1,887,436,800 (1.8 GB).
    QString strSize = NumberLocale().toString(static_cast<qulonglong>(a_uBytes));
    if (a_uBytes >= 1024)
        strSize +=
            QStringLiteral(" (") + QString::fromStdU16String(FormatSizeShort(a_uBytes)) + u')';
    return strSize;
}

void CZUNA_UMDDlg::RegroupSizes()
{
    for (int i = 0; i < m_listFiles->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* pItem = m_listFiles->topLevelItem(i);
        const QVariant size = pItem->data(2, CListCtrl_SortItems::kSortKeyRole);
        if (size.isValid())
            pItem->setText(2, FormatSize(size.toUInt()));
    }
}

std::u16string CZUNA_UMDDlg::FormatStatus() const
{
    IsoImageInfo info;
    if (!m_iso.GetImageInfo(info))
        return {};
    const uint32_t nFormat = info.m_nMode == 1   ? kUiTextStatusRawMode1
                             : info.m_nMode == 2 ? kUiTextStatusRawMode2
                                                 : kUiTextStatusPlain;
    std::u16string strStatus = GetMessageText(m_uiText, nFormat);
    strStatus += u" | ";
    strStatus +=
        GetMessageText(m_uiText, info.m_bWritable ? kUiTextStatusWritable : kUiTextStatusReadOnly);
    const QStorageInfo storage(QString::fromStdU16String(m_core.ImagePath()));
    if (storage.isValid() && storage.bytesAvailable() >= 0)
    {
        const QString strFree = NumberLocale().formattedDataSize(storage.bytesAvailable());
        strStatus += u" | ";
        strStatus +=
            ZunaFormat(GetMessageText(m_uiText, kUiTextStatusDiskFree), {strFree.toStdU16String()});
    }
    return strStatus;
}
