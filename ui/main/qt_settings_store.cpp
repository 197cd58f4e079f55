#include "ui/main/qt_settings_store.h"

#include "ui/main/dlg_settings.h"

#include <QStringList>

namespace
{
QString Key(const std::string& a_strKey)
{
    return QString::fromLatin1(a_strKey.c_str());
}
} // namespace

// Each call reads or writes the file at once, so that another window started meanwhile finds
// what this one kept.
std::u16string CQtSettingsStore::GetText(const std::string& a_strKey,
                                         const std::u16string& a_strDefault) const
{
    const QVariant value = ZunaWindowSettings()->value(Key(a_strKey));
    return value.isValid() ? value.toString().toStdU16String() : a_strDefault;
}

void CQtSettingsStore::SetText(const std::string& a_strKey, const std::u16string& a_strValue)
{
    ZunaWindowSettings()->setValue(Key(a_strKey), QString::fromStdU16String(a_strValue));
}

std::vector<std::u16string> CQtSettingsStore::GetList(const std::string& a_strKey) const
{
    std::vector<std::u16string> values;
    for (const QString& str : ZunaWindowSettings()->value(Key(a_strKey)).toStringList())
        values.push_back(str.toStdU16String());
    return values;
}

void CQtSettingsStore::SetList(const std::string& a_strKey,
                               const std::vector<std::u16string>& a_values)
{
    QStringList list;
    for (const std::u16string& str : a_values)
        list << QString::fromStdU16String(str);
    ZunaWindowSettings()->setValue(Key(a_strKey), list);
}
