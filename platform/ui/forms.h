#pragma once

#include "platform/ui/form.h"

#include <QList>

#include <memory>
#include <typeindex>
#include <type_traits>

namespace korvis::ui {

/**
 * The loaded windows of the program.
 *
 * Each window class has one default instance: Forms::get<T>() creates it on first use and runs its
 * Form_Load(); unloading destroys it, and a later get<T>() creates it anew. Windows that are not
 * default instances (several windows of one class) are loaded with load(). All loaded windows are
 * listed in load order.
 */
class Forms
{
public:
    /// The default instance of \a T, loaded (not shown) on first use.
    template <class T>
    static T *get()
    {
        static_assert(std::is_base_of_v<Form, T>, "windows derive from korvis::ui::Form");
        if (Form *form = defaultInstance(typeid(T)))
            return static_cast<T *>(form);
        return static_cast<T *>(loadInstance(std::make_unique<T>(), typeid(T)));
    }

    /// Whether the default instance of \a T is loaded.
    template <class T>
    static bool isLoaded()
    {
        return defaultInstance(typeid(T)) != nullptr;
    }

    /// Unloads the default instance of \a T when it is loaded. False when a handler cancelled.
    template <class T>
    static bool unload()
    {
        Form *form = defaultInstance(typeid(T));
        return form ? unload(form) : true;
    }

    /// Loads \a form, which is not a default instance: it joins the loaded windows and its
    /// Form_Load() runs. Returns the window.
    static Form *load(std::unique_ptr<Form> form);

    /// Unloads \a form: Form_QueryUnload and Form_Unload run (either may cancel), then the window is
    /// hidden, leaves the list and is deleted later. False when cancelled. Unloading a window that
    /// is not loaded, or is unloading already, does nothing and returns true.
    static bool unload(Form *form, int unloadMode = UnloadMode::FormCode);

    /// The loaded windows in the order they were loaded.
    static QList<Form *> loaded();
    /// The first loaded window whose name is \a name (exact comparison), or none.
    static Form *find(const QString &name);

    /// Hides and drops every loaded window without running its unload handlers (program end,
    /// test clean-up).
    static void discardAll();
    /// Deletes the unloaded windows now. Call only where none of their code is running.
    static void deleteUnloaded();

private:
    friend class Form;

    static Form *defaultInstance(std::type_index type);
    static Form *loadInstance(std::unique_ptr<Form> form, std::type_index type);
    static Form *loadAny(std::unique_ptr<Form> form, const std::type_index *type);
    static void forget(Form *form);
    static void retire(Form *form);
};

} // namespace korvis::ui
