#include "platform/ui/forms.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace korvis::ui {

namespace {

struct Entry
{
    Form *form = nullptr;
    std::optional<std::type_index> type;
};

std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

/// Windows unloaded and waiting for deletion.
QList<QPointer<Form>> &retired()
{
    static QList<QPointer<Form>> forms;
    return forms;
}

} // namespace

Form *Forms::defaultInstance(std::type_index type)
{
    for (const auto &entry : registry()) {
        if (entry.type && *entry.type == type)
            return entry.form;
    }
    return nullptr;
}

Form *Forms::loadInstance(std::unique_ptr<Form> form, std::type_index type)
{
    return loadAny(std::move(form), &type);
}

Form *Forms::load(std::unique_ptr<Form> form)
{
    return loadAny(std::move(form), nullptr);
}

Form *Forms::loadAny(std::unique_ptr<Form> form, const std::type_index *type)
{
    Form *raw = form.release();
    Entry entry{raw, std::nullopt};
    if (type)
        entry.type = *type;
    // Listed before its load runs, so the load handler can already reach its own window.
    registry().push_back(entry);
    raw->mLoaded = true;
    try {
        raw->Form_Load();
    } catch (...) {
        // A window whose load failed is not loaded.
        if (raw->mLoaded) {
            raw->mLoaded = false;
            forget(raw);
            retire(raw);
        }
        throw;
    }
    return raw;
}

bool Forms::unload(Form *form, int unloadMode)
{
    if (!form || !form->mLoaded || form->mUnloading)
        return true;
    form->mUnloading = true;
    int cancel = 0;
    try {
        form->Form_QueryUnload(cancel, unloadMode);
        if (cancel == 0)
            form->Form_Unload(cancel);
    } catch (...) {
        form->mUnloading = false;
        throw;
    }
    if (cancel != 0) {
        form->mUnloading = false;
        return false;
    }
    form->mLoaded = false;
    forget(form);
    retire(form);
    return true;
}

QList<Form *> Forms::loaded()
{
    QList<Form *> result;
    for (const auto &entry : registry())
        result << entry.form;
    return result;
}

Form *Forms::find(const QString &name)
{
    for (const auto &entry : registry()) {
        if (entry.form->objectName() == name)
            return entry.form;
    }
    return nullptr;
}

void Forms::discardAll()
{
    // Latest first, so windows that belong to an earlier one go before it.
    while (!registry().empty()) {
        Form *form = registry().back().form;
        form->mLoaded = false;
        registry().pop_back();
        retire(form);
    }
}

void Forms::deleteUnloaded()
{
    const auto forms = retired();
    retired().clear();
    for (const auto &form : forms)
        delete form.data();
}

void Forms::forget(Form *form)
{
    auto &entries = registry();
    std::erase_if(entries, [form](const Entry &entry) { return entry.form == form; });
}

void Forms::retire(Form *form)
{
    // close() rather than hide(): a closed last window ends the application's event loop.
    form->close();
    form->hide();
    form->deleteLater();
    retired() << QPointer<Form>(form);
}

} // namespace korvis::ui
