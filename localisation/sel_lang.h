// CSelLang: the language dialog. It lists the languages found beside the program, one row
// each: the name in the language itself, its English name and the locale name, every name
// shown whole. The row of
// the current language is selected at start; OK gives the chosen language in m_lcidSelected.
// Its texts are built in until the window gives its own (SetTexts).
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class CListCtrl_SortItems;

// Object names of the dialog and its controls (the numbers are the control ids).
inline constexpr char kObjSelLang[] = "id135";
inline constexpr char kObjSelLangList[] = "id1014";
inline constexpr char kObjSelLangOk[] = "id1";
inline constexpr char kObjSelLangCancel[] = "id2";

class CSelLang : public QDialog
{
    Q_OBJECT

public:
    // a_pLangIds: the locale identifiers to list, in order; not owned, must outlive the dialog.
    CSelLang(uint32_t a_lcidCurrent, const std::vector<uint32_t>* a_pLangIds,
             QWidget* a_pParent = nullptr);
    ~CSelLang() override;

    // Title, the prompt shown for OK without a selection, and the two buttons; an empty text
    // keeps the built-in one.
    void SetTexts(const QString& a_strTitle, const QString& a_strPrompt, const QString& a_strOk,
                  const QString& a_strCancel);

    // Puts the built-in texts (Chinese) first as a row of their own, item data 0, named in
    // their own script; selected when they are the current language (0).
    void AddBuiltInRow();

    // Button 1 (also Enter): the first selected row's language and OK, or, with no row
    // selected, the "Select a language." box and the dialog stays open.
    void OnBnClickedOk();

    const std::vector<uint32_t>* m_pLangIds;
    uint32_t m_lcidCurrent;
    uint32_t m_lcidSelected;
    CListCtrl_SortItems* m_listLang = nullptr;
    QString m_strPrompt;

public slots:
    // OK only through OnBnClickedOk.
    void accept() override {}

private:
    bool OnInitDialog();
    // Every column as wide as its widest text, and the dialog wide enough for them all.
    void FitColumns();
};
