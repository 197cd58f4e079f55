// The window core's settings behind QSettings: the window's settings file (dlg_settings.h).
#pragma once

#include "ui/core/settings_store.h"

class CQtSettingsStore : public ISettingsStore
{
public:
    std::u16string GetText(const std::string& a_strKey,
                           const std::u16string& a_strDefault = {}) const override;
    void SetText(const std::string& a_strKey, const std::u16string& a_strValue) override;
    std::vector<std::u16string> GetList(const std::string& a_strKey) const override;
    void SetList(const std::string& a_strKey, const std::vector<std::u16string>& a_values) override;
};
