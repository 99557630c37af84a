#pragma once
// A small second top-level form (`Form`) kept beside the main window's form:
// a tool box, the three tab titles of the fault details, a stacked widget, a
// list and a label. Nothing in the program constructs it.

#include <QWidget>

class Ui_Form;

class Form : public QWidget {
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    Ui_Form *form() const { return ui; }

private slots:
    void on_pushButton_clicked();

private:
    Ui_Form *ui = nullptr;
};
