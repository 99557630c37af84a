/*
 * Sets up and tears down a test's relocated tree. The constructor runs the state resets, then
 * points the program's root at the temporary folder, installs the runner and the fixed clock, and
 * makes the fault and master folders. The destructor uninstalls the runner, the clock and the
 * root, then runs the resets again.
 */
#include "support/relocated_tree.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

RelocatedTree::RelocatedTree() : RelocatedTree(Options{}) {}

RelocatedTree::RelocatedTree(Options options) : options_(std::move(options))
{
    resetState();
    valid_ = dir_.isValid();
    platform::setRootOverride(dir_.path());
    // A runner given in the options is used as it is and runner_ stays empty; runner() picks
    // whichever is set, so one is installed either way.
    if (!options_.runner)
        runner_ = std::make_unique<platform::RecordingRunner>(options_.performFileCommands ? dir_.path() : QString());
    platform::setRunner(&runner());
    if (options_.now.isValid())
        platform::setFixedNow(options_.now);
    // Asked for only after the root override, so the folders are made inside the tree; a failure
    // makes isValid false.
    if (valid_ && options_.makeFolders)
        valid_ = QDir().mkpath(platform::faultDir()) && QDir().mkpath(platform::masterDir());
}

RelocatedTree::~RelocatedTree()
{
    platform::setRunner(nullptr);
    if (options_.now.isValid())
        platform::clearFixedNow();
    platform::setRootOverride(QString());
    resetState();
}

void RelocatedTree::resetState() const
{
    for (const Reset &reset : options_.resets)
        reset();
}

QByteArray RelocatedTree::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool RelocatedTree::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, even though the file is already truncated by then.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

qint64 RelocatedTree::size(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

} // namespace testsupport
