// Renders every page of the wizard window into PNG files: wizard-screenshots OUTPUT_FOLDER [SUFFIX [WIDTHxHEIGHT]],
// the window at its own size or at the size given. Run by scripts/screenshots on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "convert/PreflightCheck.h"
#include "wizard/CheckListDialog.h"
#include "wizard/ConnectionDialog.h"
#include "wizard/CustomizeRules.h"
#include "wizard/DefaultsEditor.h"
#include "wizard/MainForm.h"
#include "wizard/PreflightDialog.h"
#include "wizard/ResumeChoice.h"
#include "wizard/UpdateWindow.h"

using namespace tessel::wizard;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kWizardTitle);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wizard-screenshots OUTPUT_FOLDER [SUFFIX [WIDTHxHEIGHT]]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // No default source file from this machine's folders: the pages show their own start values.
    TMainForm form({QDir::tempPath().toStdString() + "/tessel-screenshots-none", {}}, TDialogs::standard(), false);
    form.show();
    if (argc > 3) {
        const QStringList size = QString::fromLocal8Bit(argv[3]).split('x');
        if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0) {
            std::fprintf(stderr, "wizard-screenshots: the size must be WIDTHxHEIGHT, not \"%s\"\n", argv[3]);
            return 2;
        }
        form.resize(size[0].toInt(), size[1].toInt());
    }
    const char* names[kPageCount] = {"1-welcome", "2-source", "3-target", "4-options", "5-scripts", "6-migrate"};
    form.flow().ConvertInfo().AddScript("TABLE: CUSTOMERS",
                                        "CREATE TABLE CUSTOMERS (\n  ID INTEGER NOT NULL,\n"
                                        "  NAME VARCHAR(40) NOT NULL\n)");
    form.flow().ConvertInfo().AddScript("INDEX (CUSTOMERS): IX_CITY", "CREATE INDEX IX_CITY ON CUSTOMERS (CITY)");
    form.scriptsPage->refreshScripts();
    bool ok = true;
    for (int i = 0; i < kPageCount; ++i) {
        form.flow().GoToPage(static_cast<TPageIndex>(i));
        QApplication::processEvents();
        ok = form.grab().save(out.filePath(names[i] + suffix + ".png")) && ok;
    }
    // The migrate page after a run that reported errors, with the progress of its last table.
    form.migratePage->showErrors(
        {"------", "Exception: violation of PRIMARY or UNIQUE KEY constraint \"PK_CUSTOMERS\"", " "});
    form.migratePage->barProgress->setVisible(true);
    form.migratePage->barProgress->setValue(1000);
    form.migratePage->lblProgress->setText("CUSTOMERS: 3 of 3 rows");
    form.migratePage->lblProgress->setVisible(true);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("7-migrate-errors" + suffix + ".png")) && ok;
    // The same run verified afterwards: one changed row found.
    tessel::TVerifyOutcome verified;
    auto table = [](std::string source, std::string target, int64_t rows, bool equal) {
        tessel::TTableVerification t;
        t.table = std::move(source);
        t.targetTable = std::move(target);
        t.sourceRows = rows;
        t.targetRows = rows;
        t.digestEqual = equal;
        return t;
    };
    verified.tables = {table("Customers", "CUSTOMERS", 91, false), table("Order Details", "ORDER_DETAILS", 2155, true),
                       table("Orders", "ORDERS", 830, true)};
    verified.tables[0].columns = {"ID", "CITY"};
    verified.tables[0].keyColumns = {"ID"};
    verified.tables[0].differingKeys = 1;
    verified.tables[0].differences = {{"ID=7", {{"7", "Zürich"}}, {{"7", "Bern"}}, 1, 1}};
    form.migratePage->btnVerify->setVisible(true);
    form.migratePage->showVerification(verified);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("8-migrate-verified" + suffix + ".png")) && ok;
    // A run stopped with the Stop button: what the target kept, and Resume.
    tessel::TKeptWork kept;
    kept.complete = {{"Categories", 8}, {"Customers", 91}, {"Employees", 9}};
    kept.cut = tessel::TKeptTable{"Order Details", 1999};
    kept.notLoaded = {"Orders", "Products", "Shippers", "Suppliers"};
    kept.stagesNotRun = {tessel::TRunStage::Data, tessel::TRunStage::Indexes, tessel::TRunStage::Keys};
    form.migratePage->btnVerify->setVisible(false);
    form.migratePage->txtVerification->setVisible(false);
    form.migratePage->Memo1->setVisible(false);
    form.migratePage->btnSaveReport->setVisible(false);
    form.migratePage->showExecutionFeedback(
        "Migration stopped in table Order Details: 1,999 rows of it are committed.");
    form.migratePage->lblProgress->setText("Order Details: 2,000 of 2,155 rows");
    form.migratePage->barProgress->setValue(928);
    form.migratePage->lblKept->setText(QString::fromStdString(KeptWorkText(kept)));
    form.migratePage->lblKept->setVisible(true);
    form.migratePage->btnResume->setVisible(true);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("9-migrate-stopped" + suffix + ".png")) && ok;

    // The dialogs, each shown without blocking so that it can be drawn.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        QApplication::processEvents();
        ok = widget.grab().save(out.filePath(name + suffix + ".png")) && ok;
        widget.hide();
    };
    const TDialogs dialogs = TDialogs::standard();
    TConnectionDialog sqlServer(
        &form, dialogs,
        "Provider=SQLOLEDB.1;Data Source=dbserver,1433;Initial Catalog=Northwind;User ID=reader;"
        "Password=secret");
    save(sqlServer, "dialog-connection-sqlserver");
    TConnectionDialog jet(&form, dialogs, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/user/nw.mdb");
    save(jet, "dialog-connection-jet");
    TConnectionDialog text(&form, dialogs,
                           "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;"
                           "DBQ=/home/user/exports;DefaultDir=/home/user/exports;FIL=text");
    save(text, "dialog-connection-text");
    text.tabs->setCurrentIndex(1);
    save(text, "dialog-connection-properties");
    TCheckListForm tables(&form, {"Categories", "Customers", "Employees", "Order Details", "Orders", "Products"},
                          {"Customers", "Orders"}, QString(), tableRestrictionText);
    save(tables, "dialog-select-tables");
    TDefaultValuesForm defaults(&form, dialogs);
    defaults.fillGrid({"Customers.Region=none given", "*.Discount=0", "Orders.*=n/a"});
    save(defaults, "dialog-default-values");
    TUpdateWindow update(&form, {"Update on Tessel Wizard [FERROX]", "", "Last update: 2026-12-01", "",
                                 "A newer build is out.", "Get it from the project page."});
    update.move(0, 0);
    save(update, "dialog-update");
    // The check before a run, with findings of both kinds as the check words them.
    tessel::PreflightReport report;
    report.findings = {
        {tessel::PreflightFinding::Severity::Error, "contacts", "email",
         "the unique index UQ_CONTACTS_EMAIL is over a BLOB column: the engine cannot make it",
         "generate again with --set ExtendedMapping=True, or make the column a VARCHAR in its table script"},
        {tessel::PreflightFinding::Severity::Warning, "Order Details", "",
         "table name Order Details -> Order_Details (renamed by the name map)",
         "keep the new name, or generate the scripts again with --set MapMethods=[mmUseQuoted]"}};
    TPreflightForm preflight(&form, *MakePreflightPrompt(report));
    save(preflight, "dialog-preflight");
    return ok ? 0 : 1;
}
