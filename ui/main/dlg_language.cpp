// Languages of the main window: loading them at start and the Language button.
#include "ui/main/dlg_language.h"

#include "localisation/sel_lang.h"
#include "localisation/zuna_langscan.h"
#include "localisation/zuna_locale.h"
#include "localisation/zuna_progfolder.h"
#include "ui/main/ui_texts.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace
{
// How often a language change waits for a running task before reaching the open image.
constexpr int kEngineSyncRetryMs = 50;

// Gives the open image's engine object the engine texts the operations layer holds. A task
// may close the image on its worker, so the engine object is only touched once no task runs.
void SyncEngineOverride(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.IsBusy())
    {
        QTimer::singleShot(kEngineSyncRetryMs, &a_dlg,
                           [pDlg = &a_dlg] { SyncEngineOverride(*pDlg); });
        return;
    }
    a_dlg.m_iso.SyncEngineMessageOverride();
}

// Qt's own texts (standard buttons, the pickers) in the window's language: the current
// language's, or the built-in texts' (Chinese) while there is none. A language Qt has no
// translation for leaves Qt's texts in English.
void LoadQtTranslation(uint32_t a_lcidCurrent)
{
    static std::unique_ptr<QTranslator> s_pTranslator;
    if (QCoreApplication::instance() == nullptr)
        return;
    QLocale locale(QLocale::Chinese, QLocale::China);
    if (a_lcidCurrent != 0)
        LocaleFromLcid(a_lcidCurrent, locale);
    if (s_pTranslator)
        QCoreApplication::removeTranslator(s_pTranslator.get());
    s_pTranslator = std::make_unique<QTranslator>();
    if (s_pTranslator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(s_pTranslator.get());
}
} // namespace

void ApplyLanguage(uint32_t a_lcid, CZUNA_UMDDlg& a_dlg)
{
    CLanguageSet& langs = a_dlg.m_languages;
    if (a_lcid == kBuiltInLanguage)
    {
        // Back to the built-in texts.
        langs.m_lcidCurrent = kBuiltInLanguage;
        a_dlg.m_iso.m_pEngineMsgOverride = nullptr;
        a_dlg.m_iso.m_nEngineMsgOverrideCount = 0;
        SyncEngineOverride(a_dlg);
        a_dlg.m_iso.m_pMsgOverride = nullptr;
        a_dlg.m_iso.m_nMsgOverrideCount = 0;
        a_dlg.m_uiText.m_pMsgOverride = nullptr;
        a_dlg.m_uiText.m_nMsgOverrideCount = 0;
    }
    else if (const LanguageEntry* pEntry = langs.Find(a_lcid))
    {
        langs.m_lcidCurrent = a_lcid;
        if (pEntry->m_arrEngineText.HasSlots())
        {
            a_dlg.m_iso.m_pEngineMsgOverride = pEntry->m_arrEngineText.Data();
            a_dlg.m_iso.m_nEngineMsgOverrideCount = pEntry->m_arrEngineText.Count();
            SyncEngineOverride(a_dlg);
        }
        if (pEntry->m_arrOpsText.HasSlots())
        {
            a_dlg.m_iso.m_pMsgOverride = pEntry->m_arrOpsText.Data();
            a_dlg.m_iso.m_nMsgOverrideCount = pEntry->m_arrOpsText.Count();
        }
        if (pEntry->m_arrUiText.HasSlots())
        {
            a_dlg.m_uiText.m_pMsgOverride = pEntry->m_arrUiText.Data();
            a_dlg.m_uiText.m_nMsgOverrideCount = pEntry->m_arrUiText.Count();
        }
    }
    LoadQtTranslation(langs.m_lcidCurrent);
    FollowSystemTextLanguage(langs.m_lcidCurrent);
    a_dlg.ApplyUiTexts();
}

bool ScanLanguages(CZUNA_UMDDlg& a_dlg, const std::u16string& a_strProgramFolder)
{
    if (a_dlg.IsBusy())
        return false;
    // Nothing may point into the languages about to be dropped.
    a_dlg.m_uiText.m_pMsgOverride = nullptr;
    a_dlg.m_uiText.m_nMsgOverrideCount = 0;
    a_dlg.m_iso.m_pMsgOverride = nullptr;
    a_dlg.m_iso.m_nMsgOverrideCount = 0;
    a_dlg.m_iso.m_pEngineMsgOverride = nullptr;
    a_dlg.m_iso.m_nEngineMsgOverrideCount = 0;
    SyncEngineOverride(a_dlg);
    a_dlg.m_languages = CLanguageSet();
    return ScanLanguages(a_dlg.m_languages, a_strProgramFolder, kUiTextCount);
}

bool ScanLanguages(CZUNA_UMDDlg& a_dlg)
{
    std::u16string strFolder;
    if (!GetProgramFolder(strFolder))
        return false;
    return ScanLanguages(a_dlg, strFolder);
}

void CZUNA_UMDDlg::InitLanguages()
{
    BuildLocaleIndex();
    ScanLanguages(*this);
    // The user's locale's language, one of the same language, or English (DefaultLanguage).
    ApplyLanguage(DefaultLanguage(m_languages, UserLocaleName()), *this);
}

void CZUNA_UMDDlg::OnLanguage()
{
    // Never refused, not even while a task runs: only the texts change.
    CSelLang dlg(m_languages.m_lcidCurrent, &m_languages.m_arrLangIds, this);
    // A window started in another language can always go back to the built-in texts.
    dlg.AddBuiltInRow();
    dlg.SetTexts(UiText(kUiTextLanguageTitle), UiText(kUiTextLanguagePrompt), UiText(kUiTextOk),
                 UiText(kUiTextCancel));
    if (dlg.exec() == QDialog::Accepted)
        ApplyLanguage(dlg.m_lcidSelected, *this);
}
