// A page that reads its pictures itself.
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

void showPictures(QPushButton *button, QLabel *label, const QString &path, const QImage &image)
{
    button->setIcon(QIcon(path));
    QPixmap pixmap;
    pixmap.load(path);
    label->setPixmap(QPixmap::fromImage(image));
    QIcon empty;
    button->setIcon(empty);
}
