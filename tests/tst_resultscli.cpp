// korvani-cli keeping its runs: real processes on a simulated module's line,
// writing to real SQLite files and to a PostgreSQL server the test starts
// itself; the database made to fail the ways a line's database fails.

#include "freshdatabases.h"
#include "sim/simulatedmodule.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Run { int status = -1; QString out, err; };

QProcessEnvironment cliEnvironment(const QString &stateHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KORVANI_DB"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    return env;
}

// Runs korvani-cli; the module (if any) answers on this event loop meanwhile.
Run runCli(const QStringList &args, const QString &stateHome, SimulatedModule *module = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(cliEnvironment(stateHome));
    p.start(QStringLiteral(KORVANI_CLI), module ? QStringList{"--port", module->portName()} + args : args);
    p.waitForStarted(10000);
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill(), p.waitForFinished();
    return {p.error() == QProcess::UnknownError ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A reading connection of the test's own to a results database.
class Reader
{
public:
    explicit Reader(const QString &target, PgServer *pg)
        : name(QStringLiteral("reader%1").arg(++count))
    {
        const bool server = target.startsWith(QLatin1String("postgresql:"));
        db = QSqlDatabase::addDatabase(server ? "QPSQL" : "QSQLITE", name);
        if (server) {
            const QUrl url(target);
            db.setHostName(pg->socketDir());
            db.setPort(pg->port());
            db.setUserName(QStringLiteral("admin"));
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(target);
        }
        db.open();
    }
    ~Reader()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QVariant(q.lastError().text());
        return q.value(0);
    }
    QSqlRecord row(const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QSqlRecord();
        return q.record();
    }
    QSqlDatabase db;

private:
    QString name;
    static inline int count = 0;
};

QString summaryValue(const QString &out, const QString &key)
{
    return QRegularExpression(QStringLiteral("^# %1: (.*)$").arg(QRegularExpression::escape(key)),
                              QRegularExpression::MultilineOption)
        .match(out)
        .captured(1);
}

qint64 msecsOf(const QVariant &v)
{
    // SQLite keeps ISO text with Z, PostgreSQL gives a date-time.
    const QDateTime t = v.userType() == QMetaType::QDateTime ? v.toDateTime()
                                                               : QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.toMSecsSinceEpoch();
}

} // namespace

class TstResultsCli : public QObject
{
    Q_OBJECT

    FreshDatabases databases;
    PgServer &pg = databases.server();
    std::unique_ptr<SimulatedModule> sim;

    QString freshTarget(const QString &kind) { return databases.fresh(kind); }

    QString state(const QString &name) { return databases.filePath(QStringLiteral("state-") + name); }

    int spooled(const QString &spoolFile)
    {
        if (!QFile::exists(spoolFile))
            return 0;
        Reader r(spoolFile, nullptr);
        return r.value(QStringLiteral("SELECT count(*) FROM runs")).toInt();
    }

#define FRESH_TARGET(var, kind)                                                                    \
    const QString var = freshTarget(kind);                                                         \
    if (var.isEmpty())                                                                             \
        QSKIP("the PostgreSQL server binaries (package postgresql) are not installed");

private slots:
    void init()
    {
        sim.reset(new SimulatedModule);
        sim->setHardwareVersion("A102");
        sim->setFirmwareVersion("B215");
        sim->setFixedReading(SimulatedModule::Reading{1234, 2000, 40, 100, 2});
        QVERIFY(sim->open());
    }

    void bothDatabases()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }

    void storedRunEqualsSummary_data() { bothDatabases(); }

    // The row holds the printed summary and the versions; the records equal
    // the CSV; hostile names are stored as typed; no password anywhere.
    void storedRunEqualsSummary()
    {
        QFETCH(QString, kind);
        FRESH_TARGET(target, kind)
        // The server trusts the socket, so any password gets in: it must still show nowhere.
        const QString withPassword = kind == "postgres" ? QString(target).replace("user=admin", "user=admin&password=s3cr%3Bet")
                                                        : target;
        const QString serial = QStringLiteral("x'); DROP TABLE runs;--");
        const QString station = QStringLiteral("站 \"A\\1\"; DELETE FROM runs; --");
        sim->setFixedReading(std::nullopt);  // noisy distances
        const Run r = runCli({"test", "--reference", "1500", "--tolerance", "3", "--count", "40", "--format", "csv",
                              "--output", databases.filePath(kind + ".csv"), "--db", withPassword, "--db-records",
                              "--serial", serial, "--station", station, "--operator", "O'Brien"},
                             state(kind), sim.get());
        QVERIFY2(r.status == 0 || r.status == 1, qPrintable(r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(!r.out.contains("s3cr"));

        Reader db(target, &pg);
        QCOMPARE(db.value("SELECT count(*) FROM runs").toInt(), 1);
        const QSqlRecord row = db.row("SELECT * FROM runs");
        QCOMPARE(row.value("serial_number").toString(), serial);
        QCOMPARE(row.value("station").toString(), station);
        QCOMPARE(row.value("operator").toString(), QStringLiteral("O'Brien"));
        QCOMPARE(row.value("hardware_version").toString(), QStringLiteral("A-0.1.2"));
        QCOMPARE(row.value("firmware_version").toString(), QStringLiteral("B-1.2.5"));
        QCOMPARE(row.value("kind").toString(), QStringLiteral("test"));
        QCOMPARE(row.value("status").toString(), QStringLiteral("COMPLETE"));
        QCOMPARE(row.value("port").toString(), sim->portName());
        QCOMPARE(row.value("exit_status").toInt(), r.status);
        QVERIFY(row.value("device_id").isNull());
        QVERIFY2(!row.value("command").toString().contains("s3cr") && row.value("command").toString().contains("--serial"),
                 qPrintable(row.value("command").toString()));
        for (const char *key : {"frames", "expected", "failed_checks", "rate_hz", "mean_mm", "sigma_mm", "min_mm",
                                "max_mm", "median_mm", "reference_mm", "tolerance_mm", "accuracy_mm", "outside"}) {
            const QString printed = summaryValue(r.out, key);
            QVERIFY2(!printed.isEmpty(), key);
            QCOMPARE(row.value(key).toString().toDouble(), printed.toDouble());
        }
        const QString verdict = summaryValue(r.out, "verdict");
        QCOMPARE(row.value("result").toString(), verdict.left(4));
        QCOMPARE(row.value("failed").toString(), verdict.startsWith("FAIL: ") ? verdict.mid(6) : QString());
        QVERIFY(msecsOf(row.value("started_at")) <= msecsOf(row.value("ended_at")));

        QFile csv(databases.filePath(kind + ".csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList records = QString::fromUtf8(csv.readAll()).split('\n').filter(QRegularExpression("^\\d"));
        QCOMPARE(records.size(), 40);
        QSqlQuery q(db.db);
        QVERIFY(q.exec("SELECT seq, time, code, distance_mm, amplitude, ambient, temperature_c, driver_current"
                       " FROM measurements ORDER BY seq"));
        for (const QString &record : records) {
            QVERIFY(q.next());
            const QStringList f = record.split(',');
            QCOMPARE(msecsOf(q.value(1)), QDateTime::fromString(f.at(0), Qt::ISODateWithMs).toMSecsSinceEpoch());
            for (int i = 1; i <= 6; ++i)
                QCOMPARE(q.value(i + 1).toString(), f.at(i));
        }
        QVERIFY(!q.next());
    }

    void measureStatsKept()
    {
        const QString target = freshTarget("sqlite");
        const Run r = runCli({"measure", "--stats", "--count", "5", "--db", target}, state("measure"), sim.get());
        QCOMPARE(r.status, 0);
        Reader db(target, &pg);
        const QSqlRecord row = db.row("SELECT * FROM runs");
        QCOMPARE(row.value("kind").toString(), QStringLiteral("measure"));
        QCOMPARE(row.value("mean_mm").toDouble(), 1234.0);
        QVERIFY(row.value("result").isNull());
        QVERIFY(row.value("reference_mm").isNull());
        QCOMPARE(db.value("SELECT count(*) FROM measurements").toInt(), 0);  // no --db-records
    }

    // Every rule of the limits file: values taken, overridden by options,
    // marginal passes, version patterns (bad files are tst_clioptions').
    void limitsFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expect");  // a regular expression on stdout
        QTest::addColumn<int>("marginal");

        // Distance 1234 every time; amplitude 2000.
        const QByteArray base = R"("reference_mm": 1230, "tolerance_mm": 5, "count": 7)";
        const auto file = [&](const QByteArray &more) { return "{" + base + (more.isEmpty() ? "" : ", " + more) + "}"; };
        QTest::newRow("file limits") << file("") << "" << 0 << "\nexpected: 7\n(.*\n)*accuracy: 4.000 mm\n(.*\n)*PASS\n$" << 0;
        QTest::newRow("option overrides") << file("") << "--tolerance 3.5" << 1 << "FAIL: accuracy 4.000 mm beyond tolerance 3.500 mm; outside 7 > 0\n$" << 0;
        QTest::newRow("run length overrides") << file(R"("rate": 50)") << "--count 3" << 0 << "\nexpected: 3\n" << 0;
        QTest::newRow("marginal") << file(R"("marginal_mm": 1)") << "" << 0 << "\nPASS \\(marginal\\)\n$" << 1;
        QTest::newRow("just not marginal") << file(R"("marginal_mm": 0.999)") << "" << 0 << "\nPASS\n$" << 0;
        QTest::newRow("failed is not marginal") << file(R"("marginal_mm": 1, "min_amplitude": 2001)") << "" << 1
                                                << "FAIL: mean amplitude 2000.000 < 2001.000\n$" << 0;
        QTest::newRow("versions match") << file(R"("hardware": "A-0\\.1\\..*", "firmware": "B-1\\.2\\.[5-9]")") << ""
                                        << 0 << "PASS\n$" << 0;
        QTest::newRow("firmware mismatch") << file(R"("firmware": "B-1\\.3\\..*", "max_sigma_mm": 0.5)") << "" << 1
                                           << "FAIL: firmware B-1.2.5 does not match B-1\\\\.3\\\\.\\.\\*\n$" << 0;
        QTest::newRow("both mismatch, and a limit") << file(R"("hardware": "A", "firmware": "B")") << "--tolerance 1" << 1
                                                    << "FAIL: hardware A-0.1.2 does not match A; firmware B-1.2.5 does not match B; accuracy" << 0;
    }

    void limitsFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, args);
        QFETCH(int, status);
        QFETCH(QString, expect);
        QFETCH(int, marginal);
        const QString path = databases.filePath(QStringLiteral("limits-%1.json").arg(QTest::currentDataTag()).replace(' ', '_'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(json) == json.size());
        f.close();
        const QString target = freshTarget("sqlite");
        const Run r = runCli(QStringList{"test", "--limits", path, "--db", target, "--format", "text"}
                                 + args.split(' ', Qt::SkipEmptyParts),
                             state("limits"), sim.get());
        QCOMPARE(r.status, status);
        QVERIFY2(QRegularExpression(expect).match(r.out).hasMatch(), qPrintable(r.out + r.err));
        Reader db(target, &pg);
        const QSqlRecord row = db.row("SELECT * FROM runs");
        QCOMPARE(row.value("marginal").toInt(), marginal);
        QCOMPARE(row.value("limits_sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(row.value("result").toString(), status == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    }

    // A run whose module is silent is still kept, as an ERROR with its reason.
    void errorRunKept()
    {
        const QString target = freshTarget("sqlite");
        sim->setSilent(true);
        const Run r = runCli({"test", "--reference", "1", "--tolerance", "1", "--db", target}, state("error"), sim.get());
        QCOMPARE(r.status, 2);
        Reader db(target, &pg);
        const QSqlRecord row = db.row("SELECT * FROM runs");
        QCOMPARE(row.value("status").toString(), QStringLiteral("ERROR"));
        QVERIFY(row.value("result").isNull());
        QCOMPARE(row.value("exit_status").toInt(), 2);
        QCOMPARE(row.value("error_message").toString(), QStringLiteral("the module did not answer (hardware version)"));
    }

    // The database away in three ways: every run still ends with its own
    // verdict and status, one line says where its record waits; the next run
    // that gets through sends the spool first, and sync finds nothing left:
    // every run stored exactly once.
    void spoolWhenTheDatabaseFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("server stopped") << "stopped";
        QTest::newRow("connection killed during the write") << "killed";
        QTest::newRow("no right to insert") << "no insert";
    }

    void spoolWhenTheDatabaseFails()
    {
        QFETCH(QString, fault);
        FRESH_TARGET(target, "postgres")
        const QString database = QUrl(target).path().mid(1);
        const QString spool = databases.filePath(QStringLiteral("spool-%1.sqlite").arg(fault).replace(' ', '_'));
        QString station = target;
        // The owner makes the tables; stations write as "station" (INSERT, SELECT).
        QCOMPARE(runCli({"measure", "--stats", "--count", "1", "--db", target}, state("spool"), sim.get()).status, 0);
        pg.psql("DO $$BEGIN CREATE ROLE station LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
        QVERIFY2(pg.psql("GRANT SELECT, INSERT ON runs, measurements TO station; GRANT SELECT ON schema_version TO station", database), qPrintable(pg.errorString()));
        station.replace("user=admin", "user=station");

        if (fault == "stopped") {
            QVERIFY2(pg.stop(), qPrintable(pg.errorString()));
        } else if (fault == "killed") {
            QVERIFY2(pg.psql("CREATE FUNCTION cut_off() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS"
                             " $$BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END$$;"
                             " CREATE TRIGGER cut_off BEFORE INSERT ON measurements"
                             " FOR EACH STATEMENT EXECUTE FUNCTION cut_off()", database),
                     qPrintable(pg.errorString()));
        } else {
            QVERIFY(pg.psql("REVOKE INSERT ON runs, measurements FROM station", database));
        }

        for (int i = 1; i <= 3; ++i) {
            const Run r = runCli({"test", "--reference", "1234", "--tolerance", i == 2 ? "0" : "1", "--count", "5",
                                  "--db", station, "--db-records", "--spool", spool, "--serial", QString("S%1").arg(i)},
                                 state("spool"), sim.get());
            QCOMPARE(r.status, 0);
            QVERIFY2(QRegularExpression("^korvani-cli: results database postgresql://station@[^\n]*; the run is kept in "
                                        + QRegularExpression::escape(spool) + "\n$").match(r.err).hasMatch(),
                     qPrintable(r.err));
            QVERIFY(r.out.endsWith("PASS\n"));
        }
        QCOMPARE(spooled(spool), 3);

        if (fault == "stopped")
            QVERIFY2(pg.start(), qPrintable(pg.errorString()));
        else if (fault == "killed")
            QVERIFY(pg.psql("DROP TRIGGER cut_off ON measurements", database));
        else
            QVERIFY(pg.psql("GRANT INSERT ON runs, measurements TO station", database));

        const Run next = runCli({"test", "--reference", "1234", "--tolerance", "1", "--count", "5", "--db", station,
                                 "--db-records", "--spool", spool, "--serial", "S4"},
                                state("spool"), sim.get());
        QCOMPARE(next.status, 0);
        QVERIFY2(next.err.isEmpty(), qPrintable(next.err));
        QCOMPARE(spooled(spool), 0);
        const Run sync = runCli({"sync", "--db", station, "--spool", spool}, state("spool"));
        QCOMPARE(sync.status, 0);
        QCOMPARE(sync.out, QStringLiteral("sent: 0\nalready stored: 0\nleft: 0\n"));

        Reader db(target, &pg);
        QCOMPARE(db.value("SELECT count(*) FROM runs WHERE serial_number LIKE 'S_'").toInt(), 4);
        QCOMPARE(db.value("SELECT count(DISTINCT serial_number) FROM runs WHERE serial_number LIKE 'S_'").toInt(), 4);
        QCOMPARE(db.value("SELECT count(*) FROM measurements m JOIN runs r USING (run_id) WHERE serial_number LIKE 'S_'").toInt(), 20);
    }

    // sync on demand, and a sync cut off after the insert but before the
    // spool learnt it (the same run sent twice): stored once.
    void syncIsIdempotent()
    {
        const QString target = freshTarget("sqlite");
        const QString spool = databases.filePath("spool-sync.sqlite");
        const QString unreachable = "postgresql://u:s3cret@127.0.0.1:1/none";
        for (int i = 0; i < 2; ++i) {
            const Run r = runCli({"test", "--reference", "1234", "--tolerance", "1", "--count", "3", "--db", unreachable,
                                  "--spool", spool}, state("sync"), sim.get());
            QCOMPARE(r.status, 0);
            QVERIFY2(!r.err.contains("s3cret"), qPrintable(r.err));
        }
        QVERIFY(QFile::copy(spool, spool + ".before"));
        Run sync = runCli({"sync", "--db", target, "--spool", spool}, state("sync"));
        QCOMPARE(sync.status, 0);
        QCOMPARE(sync.out, QStringLiteral("sent: 2\nalready stored: 0\nleft: 0\n"));
        // The spool as it was before: both runs are sent again.
        QVERIFY(QFile::remove(spool) && QFile::rename(spool + ".before", spool));
        sync = runCli({"sync", "--db", target, "--spool", spool}, state("sync"));
        QCOMPARE(sync.out, QStringLiteral("sent: 0\nalready stored: 2\nleft: 0\n"));
        Reader db(target, &pg);
        QCOMPARE(db.value("SELECT count(*) FROM runs").toInt(), 2);
        QCOMPARE(runCli({"sync", "--db", unreachable, "--spool", spool}, state("sync")).status, 2);
    }

    void rangeRunsKeptOnce_data() { bothDatabases(); }

    // Runs across the range and a study: their points and figures stored as the
    // summary printed them, through the spool and sync exactly once, and in the
    // report's linearity and studies.
    void rangeRunsKeptOnce()
    {
        QFETCH(QString, kind);
        FRESH_TARGET(target, kind)
        const QString spool = databases.filePath(kind + "-range-spool.sqlite");
        const QString unreachable = "postgresql://u@127.0.0.1:1/none";
        QVector<QJsonObject> summaries;
        for (const QString &unit : {QStringLiteral("U1"), QStringLiteral("U2")}) {
            const Run r = runCli({"--sim", "--format", "json", "test", "--points", "500,1000", "--tolerance", "5", "--count",
                                  "5", "--serial", unit, "--db", unit == "U1" ? target : unreachable, "--spool", spool},
                                 state("range"));
            QCOMPARE(r.status, 0);
            summaries << QJsonDocument::fromJson(r.out.trimmed().split('\n').last().toUtf8()).object()["summary"].toObject();
        }
        for (int i = 0; i < 2; ++i)
            QCOMPARE(runCli({"sync", "--db", target, "--spool", spool}, state("range")).out,
                     i == 0 ? QStringLiteral("sent: 1\nalready stored: 0\nleft: 0\n") : QStringLiteral("sent: 0\nalready stored: 0\nleft: 0\n"));
        QCOMPARE(runCli({"--sim", "study", "--reference", "1500", "--tolerance", "50", "--serial", "U1", "--db", target,
                         "--spool", spool}, state("range")).status, 0);

        Reader db(target, &pg);
        QCOMPARE(db.value("SELECT count(*) FROM points").toInt(), 4);
        QMap<int, double> largest;  // per distance, the largest |bias| of the two units
        for (int u = 0; u < 2; ++u) {
            const QJsonObject &s = summaries[u];
            const QString run = QStringLiteral("(SELECT run_id FROM runs WHERE kind = 'points' AND serial_number = 'U%1')").arg(u + 1);
            QCOMPARE(db.value("SELECT linearity_slope FROM runs WHERE run_id = " + run).toDouble(),
                     s["linearity"].toObject()["slope"].toDouble());
            for (const QJsonValue &v : s["points"].toArray()) {
                const QJsonObject p = v.toObject();
                const int reference = p["reference_mm"].toInt();
                QCOMPARE(db.value(QStringLiteral("SELECT bias_mm FROM points WHERE run_id = %1 AND reference_mm = %2").arg(run).arg(reference))
                             .toDouble(),
                         p["bias_mm"].toDouble());
                largest[reference] = qMax(largest[reference], std::abs(p["bias_mm"].toDouble()));
            }
        }
        QVERIFY(db.value("SELECT cg FROM runs WHERE kind = 'study'").toDouble() > 0);

        const Run report = runCli({"report", "--db", target, "--format", "json"}, state("range"));
        const QJsonObject r = QJsonDocument::fromJson(report.out.toUtf8()).object();
        const QJsonArray linearity = r["linearity"].toArray();
        QCOMPARE(linearity.size(), 2);
        for (const QJsonValue &v : linearity) {
            const QJsonObject l = v.toObject();
            QCOMPARE(l["units"].toInt(), 2);
            QCOMPARE(l["bias_max_abs_mm"].toDouble(), largest.value(l["reference_mm"].toInt()));
        }
        QCOMPARE(r["studies"].toArray().first().toObject()["modules"].toInt(), 1);
    }

    void concurrentStations_data() { bothDatabases(); }

    // 8 stations x 50 runs at once against one database: 400 distinct rows,
    // no run failed, nothing spooled.
    void concurrentStations()
    {
        QFETCH(QString, kind);
        FRESH_TARGET(target, kind)
        constexpr int Stations = 8, Runs = 50;
        struct Lane {
            std::unique_ptr<QProcess> process;
            int done = 0;
            QStringList problems;
        };
        std::vector<Lane> lanes(Stations);
        int finished = 0;
        std::function<void(int)> startNext = [&](int station) {
            Lane &lane = lanes[size_t(station)];
            lane.process.reset(new QProcess);
            lane.process->setProcessEnvironment(cliEnvironment(state(kind + QString::number(station))));
            connect(lane.process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                    [&, station](int code, QProcess::ExitStatus how) {
                        Lane &l = lanes[size_t(station)];
                        const QString err = QString::fromUtf8(l.process->readAllStandardError());
                        if (how != QProcess::NormalExit || code != 0 || !err.isEmpty())
                            l.problems << QStringLiteral("run %1: status %2 %3").arg(l.done).arg(code).arg(err);
                        l.process.release()->deleteLater();
                        if (++l.done < Runs)
                            startNext(station);
                        else
                            ++finished;
                    });
            lane.process->start(QStringLiteral(KORVANI_CLI),
                                {"--sim", "test", "--reference", "1500", "--tolerance", "500", "--count", "2",
                                 "--db", target, "--db-records", "--station", QStringLiteral("line-%1").arg(station),
                                 "--serial", QStringLiteral("M%1-%2").arg(station).arg(lane.done),
                                 "--spool", databases.filePath(QStringLiteral("spool-%1-%2.sqlite").arg(kind).arg(station))});
        };
        for (int s = 0; s < Stations; ++s)
            startNext(s);
        QTRY_VERIFY_WITH_TIMEOUT(finished == Stations, 240000);
        for (const Lane &lane : lanes)
            QVERIFY2(lane.problems.isEmpty(), qPrintable(lane.problems.join('\n')));
        Reader db(target, &pg);
        QCOMPARE(db.value("SELECT count(*) FROM runs").toInt(), Stations * Runs);
        QCOMPARE(db.value("SELECT count(DISTINCT run_id) FROM runs").toInt(), Stations * Runs);
        QCOMPARE(db.value("SELECT count(DISTINCT serial_number) FROM runs").toInt(), Stations * Runs);
        QCOMPARE(db.value("SELECT count(*) FROM measurements").toInt(), Stations * Runs * 2);
        // The stations that found no tables made them once between them.
        QCOMPARE(db.value("SELECT count(*) FROM schema_version").toInt(), 1);
        for (int s = 0; s < Stations; ++s)
            QVERIFY(!QFile::exists(databases.filePath(QStringLiteral("spool-%1-%2.sqlite").arg(kind).arg(s))));
    }
};

QTEST_GUILESS_MAIN(TstResultsCli)
#include "tst_resultscli.moc"
