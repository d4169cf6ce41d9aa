// Renders every page of the wizard window into PNG files: wizard-screenshots OUTPUT_FOLDER [SUFFIX [WIDTHxHEIGHT]],
// the window at its own size or at the size given. Run by scripts/screenshots on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "convert/PreflightCheck.h"
#include "core/Strings.h"
#include "wizard/CheckListDialog.h"
#include "wizard/ConnectionDialog.h"
#include "wizard/CustomizeRules.h"
#include "wizard/DefaultsEditor.h"
#include "wizard/MainForm.h"
#include "wizard/MigrateTexts.h"
#include "wizard/PreflightDialog.h"
#include "wizard/ResumeChoice.h"
#include "wizard/RunProgressView.h"
#include "wizard/UpdateWindow.h"

using namespace tessel::wizard;

// Builds the wizard window and saves each page, then stages the migrate page in four run states by
// feeding hand-made progress models and outcomes to its drawing methods, and finally shows and
// saves each dialog. It returns 2 for bad arguments before anything is written, 1 if any PNG could
// not be saved, and 0 otherwise.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kWizardTitle);
    // Only the output folder is required; the suffix and the size are optional, so fewer than two
    // arguments is a usage error.
    if (argc < 2) {
        std::fprintf(stderr, "usage: wizard-screenshots OUTPUT_FOLDER [SUFFIX [WIDTHxHEIGHT]]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The suffix goes between each name and ".png": with "-wide", the first page is saved as
    // "1-welcome-wide.png", so runs at different sizes can share a folder.
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // No default source file from this machine's folders: the pages show their own start values.
    TMainForm form({QDir::tempPath().toStdString() + "/tessel-screenshots-none", {}}, TDialogs::standard(), false);
    // Without a size argument the window is grabbed at whatever size it takes for itself once
    // shown.
    form.show();
    if (argc > 3) {
        const QStringList size = QString::fromLocal8Bit(argv[3]).split('x');
        // "800x600" splits into two positive parts and is taken; "800" gives one part, and "0x600"
        // or "ax600" make toInt return 0, so each is refused.
        if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0) {
            std::fprintf(stderr, "wizard-screenshots: the size must be WIDTHxHEIGHT, not \"%s\"\n", argv[3]);
            return 2;
        }
        form.resize(size[0].toInt(), size[1].toInt());
    }
    // One file name per page index, in page order, which the loop below reads for i from 0 to
    // kPageCount - 1.
    const char* names[kPageCount] = {"1-welcome", "2-source", "3-target", "4-options", "5-scripts", "6-migrate"};
    // Two scripts are added and the scripts page is refreshed, so that page is drawn with entries
    // instead of an empty list.
    form.flow().ConvertInfo().AddScript("TABLE: CUSTOMERS",
                                        "CREATE TABLE CUSTOMERS (\n  ID INTEGER NOT NULL,\n"
                                        "  NAME VARCHAR(40) NOT NULL\n)");
    form.flow().ConvertInfo().AddScript("INDEX (CUSTOMERS): IX_CITY", "CREATE INDEX IX_CITY ON CUSTOMERS (CITY)");
    form.scriptsPage->refreshScripts();
    bool ok = true;
    // Each page is selected through the flow, and pending events are processed so the switch is
    // drawn before the grab. Because the save comes before "&& ok", later pages are still saved
    // after a failed one, and the failure is kept.
    for (int i = 0; i < kPageCount; ++i) {
        form.flow().GoToPage(static_cast<TPageIndex>(i));
        QApplication::processEvents();
        ok = form.grab().save(out.filePath(names[i] + suffix + ".png")) && ok;
    }
    // The migrate page through a run of Northwind's tables, drawn from the page's own model of a run.
    auto& page = *form.migratePage;
    // Table names with their row counts, used by every staged run below; the last table has zero
    // rows.
    const std::vector<std::pair<std::string, int64_t>> northwind = {
        {"Categories", 8}, {"Customers", 91}, {"Employees", 9},  {"Order Details", 2155}, {"Orders", 830},
        {"Products", 77},  {"Shippers", 3},   {"Suppliers", 29}, {"[Sales by Year]", 0}};
    // Builds one progress report. The target name is the source name in upper case, except "Order
    // Details", which becomes "ORDER_DETAILS".
    auto progress = [](const std::string& table, int64_t read, int64_t written, int64_t failed, int64_t total,
                       bool finished) {
        tessel::TTableProgress p;
        p.sourceTable = table;
        p.targetTable = table == "Order Details" ? "ORDER_DETAILS" : tessel::toUpperAscii(table);
        p.rowsRead = read;
        p.rowsWritten = written;
        p.rowsFailed = failed;
        p.rowsTotal = total;
        p.finished = finished;
        return p;
    };
    // Running: three tables loaded, the fourth at 1,200 of its 2,155 rows.
    RunProgressModel running(static_cast<int>(northwind.size()));
    running.stage(tessel::TRunStage::Data, 1);
    for (size_t i = 0; i < 3; ++i) {
        running.table(progress(northwind[i].first, 0, 0, 0, northwind[i].second, false), 1);
        running.table(
            progress(northwind[i].first, northwind[i].second, northwind[i].second, 0, northwind[i].second, true), 1.2);
    }
    running.table(progress("Order Details", 0, 0, 0, 2155, false), 1.2);
    // Order Details at 1,200 read and 999 written, not finished, so the page shows a table in
    // progress whose written count lags behind its read count.
    running.table(progress("Order Details", 1200, 999, 0, 2155, false), 1.8);
    page.showExecutionFeedback("Pumping data...");
    // No run was started, so the widgets a live run shows are made visible by hand before
    // drawProgress paints them from the model.
    page.barProgress->setVisible(true);
    page.lblProgress->setVisible(true);
    page.btnStop->setVisible(true);
    page.drawProgress(running);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("7-migrate-running" + suffix + ".png")) && ok;

    // Rows failed: three in one table, and every row of another.
    tessel::TMigrationOutcome failedRows;
    RunProgressModel failing(static_cast<int>(northwind.size()));
    failing.stage(tessel::TRunStage::Data, 0);
    for (const auto& [name, rows] : northwind) {
        // Orders fails 3 rows and Shippers fails all its rows; the others fail none. Written is
        // rows minus failed, so Orders gets 830 - 3 = 827 and Shippers gets 0.
        const int64_t failed = name == "Orders" ? 3 : name == "Shippers" ? rows : 0;
        failing.table(progress(name, 0, 0, 0, rows, false), 0);
        failing.table(progress(name, rows, rows - failed, failed, rows, true), 1);
        failedRows.tables.push_back({name, "", rows, rows - failed, failed, 0.1, false, false});
    }
    // Three Orders errors with ids 10248 to 10250, each with the row's values, the engine's
    // message and the full statement text that the details toggle shows.
    for (int i = 0; i < 3; ++i) {
        const std::string id = std::to_string(10248 + i);
        failedRows.errors.push_back(
            {"EConvertError", "Orders", "Values: OrderID [" + id + "]; Freight [abc]; ",
             "Column \"Freight\" of table \"Orders\": the value 'abc' is no number",
             "Executing query PUMP: (Orders) with text \r\nINSERT INTO ORDERS (\r\n  ORDERID,\r\n  FREIGHT\r\n) VALUES "
             "(\r\n  :OrderID,\r\n  :Freight\r\n)\r\n\r\nWith Recordset: \r\nValues: OrderID [" +
                 id +
                 "]; Freight [abc]; \r\n\r\nProduced error \r\nColumn \"Freight\" of table \"Orders\": the "
                 "value 'abc' is no number (EConvertError)"});
    }
    // Three Shippers errors for ids 1 to 3, one for each of that table's three failed rows.
    for (int i = 1; i <= 3; ++i) {
        failedRows.errors.push_back({"EFirebirdError", "Shippers", "Values: ShipperID [" + std::to_string(i) + "]; ",
                                     "validation error for column \"SHIPPERS\".\"PHONE\", value \"*** null ***\"",
                                     "Executing query PUMP: (Shippers) ..."});
    }
    // The count is taken from the list itself: 3 + 3 = 6.
    failedRows.errorCount = static_cast<int64_t>(failedRows.errors.size());
    failing.ended(failedRows, 2);
    page.btnStop->setVisible(false);
    page.drawProgress(failing);
    page.showErrors(failedRows.reportLines());
    page.showExecutionFeedback(RunEndedText(failedRows));
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("8-migrate-rows-failed" + suffix + ".png")) && ok;
    // The first cause's statement behind the details toggle.
    for (int i = 0; i < page.treeTables->topLevelItemCount(); ++i) {
        if (page.treeTables->topLevelItem(i)->childCount() > 0) {
            page.treeTables->setCurrentItem(page.treeTables->topLevelItem(i)->child(0));
            break;
        }
    }
    page.btnDetails->setChecked(true);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("8-migrate-details" + suffix + ".png")) && ok;
    // The toggle is turned off and the error list is emptied, so the stopped state below is drawn
    // without the failed rows.
    page.btnDetails->setChecked(false);
    page.showErrors({});

    // A run stopped with the Stop button: what the target kept, and Resume.
    RunProgressModel stopped(static_cast<int>(northwind.size()));
    stopped.stage(tessel::TRunStage::Data, 0);
    tessel::TMigrationOutcome stop;
    // Only the first four tables are reported. Three of them are complete, and Order Details is
    // cut at 2,000 read and 1,999 written, matching the stop point's 1,999 committed rows.
    for (size_t i = 0; i < 4; ++i) {
        const auto& [name, rows] = northwind[i];
        const bool cut = name == "Order Details";
        stopped.table(progress(name, 0, 0, 0, rows, false), 0);
        stopped.table(progress(name, cut ? 2000 : rows, cut ? 1999 : rows, 0, rows, !cut), 1);
        stop.tables.push_back({name, "", cut ? 2000 : rows, cut ? 1999 : rows, 0, 0.1, false, false});
    }
    stop.stopped = tessel::TStopPoint{tessel::TRunStage::Data, "Order Details", 1999};
    stopped.ended(stop, 1.5);
    // The kept work lists three complete tables with their counts, the cut table, the four tables
    // not loaded and three stages not run; its text goes to lblKept.
    tessel::TKeptWork kept;
    kept.complete = {{"Categories", 8}, {"Customers", 91}, {"Employees", 9}};
    kept.cut = tessel::TKeptTable{"Order Details", 1999};
    kept.notLoaded = {"Orders", "Products", "Shippers", "Suppliers"};
    kept.stagesNotRun = {tessel::TRunStage::Data, tessel::TRunStage::Indexes, tessel::TRunStage::Keys};
    page.drawProgress(stopped);
    page.showExecutionFeedback(RunEndedText(stop));
    page.lblKept->setText(QString::fromStdString(KeptWorkText(kept)));
    page.lblKept->setVisible(true);
    page.btnResume->setVisible(true);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("9-migrate-stopped" + suffix + ".png")) && ok;

    // Done: every table loaded, then verified with one changed row found.
    RunProgressModel done(static_cast<int>(northwind.size()));
    // Every table is finished with all its rows written, then the Indexes stage starts, and the
    // run ends with an outcome that has no errors.
    done.stage(tessel::TRunStage::Data, 0);
    tessel::TMigrationOutcome clean;
    for (const auto& [name, rows] : northwind) {
        done.table(progress(name, 0, 0, 0, rows, false), 0);
        done.table(progress(name, rows, rows, 0, rows, true), 0.5);
        clean.tables.push_back({name, "", rows, rows, 0, 0.1, false, false});
    }
    done.stage(tessel::TRunStage::Indexes, 0.6);
    done.ended(clean, 0.8);
    // The stopped state left lblKept and btnResume visible on the same page, so they are hidden
    // here.
    page.lblKept->setVisible(false);
    page.btnResume->setVisible(false);
    page.drawProgress(done);
    page.showErrors({});
    page.showExecutionFeedback(RunEndedText(clean));
    page.btnVerify->setVisible(true);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("10-migrate-done" + suffix + ".png")) && ok;
    tessel::TVerifyOutcome verified;
    // Builds one verification entry with equal row counts on both sides; digestEqual carries
    // whether the contents matched.
    auto table = [](std::string source, std::string target, int64_t rows, bool equal) {
        tessel::TTableVerification t;
        t.table = std::move(source);
        t.targetTable = std::move(target);
        t.sourceRows = rows;
        t.targetRows = rows;
        t.digestEqual = equal;
        return t;
    };
    // Customers is the unequal table: one differing key, whose entry holds the key text and the
    // source and target values of that row.
    verified.tables = {table("Customers", "CUSTOMERS", 91, false), table("Order Details", "ORDER_DETAILS", 2155, true),
                       table("Orders", "ORDERS", 830, true)};
    verified.tables[0].columns = {"ID", "CITY"};
    verified.tables[0].keyColumns = {"ID"};
    verified.tables[0].differingKeys = 1;
    verified.tables[0].differences = {{"ID=7", {{"7", "Zürich"}}, {{"7", "Bern"}}, 1, 1}};
    page.showVerification(verified);
    QApplication::processEvents();
    ok = form.grab().save(out.filePath("11-migrate-verified" + suffix + ".png")) && ok;

    // The dialogs, each shown without blocking so that it can be drawn.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        QApplication::processEvents();
        ok = widget.grab().save(out.filePath(name + suffix + ".png")) && ok;
        widget.hide();
    };
    const TDialogs dialogs = TDialogs::standard();
    // Each connection dialog is built from a connection string; the text dialog is saved twice,
    // the second time on its tab at index 1.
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
    // The check list gets every table name, with two of them preselected.
    TCheckListForm tables(&form, {"Categories", "Customers", "Employees", "Order Details", "Orders", "Products"},
                          {"Customers", "Orders"}, QString(), tableRestrictionText);
    save(tables, "dialog-select-tables");
    TDefaultValuesForm defaults(&form, dialogs);
    defaults.fillGrid({"Customers.Region=none given", "*.Discount=0", "Orders.*=n/a"});
    save(defaults, "dialog-default-values");
    TUpdateWindow update(&form, {"Update on Tessel Wizard [FERROX]", "", "Last update: 2026-12-01", "",
                                 "A newer build is out.", "Get it from the project page."});
    // The update window is placed at the top-left corner before it is drawn.
    update.move(0, 0);
    save(update, "dialog-update");
    // The check before a run, with findings of both kinds as the check words them.
    tessel::PreflightReport report;
    // One error and one warning, each with a table, a column (empty for the warning), a message
    // and a suggested remedy.
    report.findings = {
        {tessel::PreflightFinding::Severity::Error, "contacts", "email",
         "the unique index UQ_CONTACTS_EMAIL is over a BLOB column: the engine cannot make it",
         "generate again with --set ExtendedMapping=True, or make the column a VARCHAR in its table script"},
        {tessel::PreflightFinding::Severity::Warning, "Order Details", "",
         "table name Order Details -> Order_Details (renamed by the name map)",
         "keep the new name, or generate the scripts again with --set MapMethods=[mmUseQuoted]"}};
    // The dialog is built from the prompt that MakePreflightPrompt makes out of the report.
    TPreflightForm preflight(&form, *MakePreflightPrompt(report));
    save(preflight, "dialog-preflight");
    // Nonzero if any of the saves above failed.
    return ok ? 0 : 1;
}
