// The certificates are made once per test process: making RSA keys takes a while.
#include "support/TestCertificates.h"

#include "support/OwnThread.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

namespace {

bool openssl(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TestCertificates make() {
    static auto* dir = new QTemporaryDir; // removed by the system's temporary cleanup, not at exit
    const QString d = dir->path();
    QFile ext(dir->filePath(QStringLiteral("ext.cnf")));
    if (!ext.open(QIODevice::WriteOnly))
        return {};
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const bool made =
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                 "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"},
                d) &&
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                 "server.csr", "-subj", "/CN=127.0.0.1"},
                d) &&
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                d);
    if (!made)
        return {};
    return {dir->filePath(QStringLiteral("ca.pem")).toStdString(),
            dir->filePath(QStringLiteral("server.pem")).toStdString(),
            dir->filePath(QStringLiteral("server.key")).toStdString()};
}

} // namespace

const TestCertificates& TestCertificates::get() {
    // openssl runs as a child, started on a thread of its own (support/OwnThread.h says why).
    static const TestCertificates certificates = [] {
        TestCertificates made;
        onOwnThread([&made] { made = make(); });
        return made;
    }();
    return certificates;
}

} // namespace testsupport
