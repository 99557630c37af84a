/*
 * Builds Form's generated layout, adds three page titles to its list, logs the second one, and
 * closes the form when its push button is clicked.
 */
#include "ui/auxiliary_form.h"

#include "platform/log_areas.h"
#include "ui_form.h"

#include <QDebug>

Form::Form(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_Form)
{
    ui->setupUi(this);
    ui->listWidget->addItem(tr("Page 1"));
    ui->listWidget->addItem(tr("Page 2"));
    ui->listWidget->addItem(tr("Page 3"));
    qCDebug(logarea::screen) << ui->listWidget->item(1)->text();
}

Form::~Form()
{
    delete ui;
}

void Form::on_pushButton_clicked()
{
    close();
}
