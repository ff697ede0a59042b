#pragma once

// Answers of the update program's entry forms that several flow tests give alike.

#include "tests/common/recorders.h"
#include "update/entry/frmcatinput.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace korvis::test {

/// Answers the catalogue entry form that using a reference opens: a new Traditional Knowledge
/// record by `author` titled `title` with the keywords `keywords`, accepted. `*id` gets the
/// catalogue id the form gave it.
inline void expectNewRecordAccepted(ui::ScriptedModalHost &modal, const QString &author, const QString &title,
                                    const QString &keywords, QString *id)
{
    modal.expect<update::frmCatInput>([=](update::frmCatInput &f) {
        f.opTek->click();
        *id = f.txtCit->text();
        f.Auth->setText(author);
        f.Titl->setText(title);
        f.txtAdd->setText(QStringLiteral("2"));
        f.Desc->setText(keywords);
        f.cmdAccept->click();
        EXPECT_FALSE(f.isLoaded());
    });
}

} // namespace korvis::test
