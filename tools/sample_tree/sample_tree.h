#pragma once
// Builds a sample device file tree under a root folder: the folders of the
// unit's file tree, placeholder images drawn here (distinct colours and
// shapes per state, so tests and people can tell lamps apart) and small
// synthetic data files. Nothing in it is copied from anywhere.

#include <QList>
#include <QString>

namespace sampletree {

struct ImageSpec {
    const char *name; // file name under /home/qen/img/
    int width;
    int height;
};

// Every image name the program loads from /home/qen/img/.
const QList<ImageSpec> &imageNames();

// Synthetic data files (catalogues, lists) live in tools/sample_tree/data/,
// laid out as below the root ("data/home/qen/file/master/..."); they are
// copied into every tree.
QString dataFolder();

// Creates the tree under `root` (folders, images, the data files, a saved cab
// when `cab` is 1 or 2). Existing files are overwritten. Returns false and
// sets `error` when anything cannot be written.
bool makeSampleTree(const QString &root, QString *error = nullptr, int cab = 1);

// Draws one placeholder image; exposed so tests can compare colours.
bool drawPlaceholder(const QString &fileName, int width, int height, QString *error = nullptr);

} // namespace sampletree
