#pragma once
// The program's shutdown as a list of named stages. Each stage is a member of the program session
// holding one subsystem; stages register in declaration order, so the session's destruction
// releases them in reverse declaration order, and Close releases the same stages, in the same
// order, earlier. Releasing a stage records its name, tells the hook (the window tears down what
// it built on that subsystem), then stops and frees what the stage holds.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class ShutdownStageBase;

class ShutdownLog {
public:
    ShutdownLog() = default;
    ShutdownLog(const ShutdownLog&) = delete;
    ShutdownLog& operator=(const ShutdownLog&) = delete;

    /// Called before each stage is released, with its name; empty: nobody is told.
    void SetHook(std::function<void(std::string_view step)> hook) { m_hook = std::move(hook); }
    /// Releases every stage not yet released, the last registered first.
    void ReleaseAll();
    /// The names of the stages released so far, in order.
    const std::vector<std::string>& Steps() const { return m_steps; }

private:
    friend class ShutdownStageBase;
    void Register(ShutdownStageBase* stage) { m_stages.push_back(stage); }
    void Unregister(ShutdownStageBase* stage);
    void Record(std::string_view step);

    std::function<void(std::string_view)> m_hook;
    std::vector<std::string> m_steps;
    std::vector<ShutdownStageBase*> m_stages;
};

class ShutdownStageBase {
public:
    ShutdownStageBase(const ShutdownStageBase&) = delete;
    ShutdownStageBase& operator=(const ShutdownStageBase&) = delete;

    /// Records the step, tells the hook and frees what the stage holds; once only.
    void Release();
    bool Released() const { return m_released; }

protected:
    ShutdownStageBase(std::string_view name, ShutdownLog& log);
    ~ShutdownStageBase();
    virtual void Free() = 0;

private:
    std::string m_name;
    ShutdownLog& m_log;
    bool m_released = false;
};

/// A stage holding one object; a stage without an object (T = void) marks a step of the window's
/// own (its pages) between two subsystems.
template <typename T>
class ShutdownStage final : public ShutdownStageBase {
public:
    ShutdownStage(std::string_view name, ShutdownLog& log) : ShutdownStageBase(name, log) {}
    ~ShutdownStage() { Release(); }
    ShutdownStage(const ShutdownStage&) = delete;
    ShutdownStage& operator=(const ShutdownStage&) = delete;

    void Reset(std::unique_ptr<T> object) { m_object = std::move(object); }
    /// What stops the object before it is freed (besides its destructor).
    void SetStopper(std::function<void(T&)> stop) { m_stop = std::move(stop); }
    T* get() const { return m_object.get(); }
    T* operator->() const { return m_object.get(); }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    void Free() override {
        if (m_object && m_stop) m_stop(*m_object);
        m_object.reset();
    }
    std::unique_ptr<T> m_object;
    std::function<void(T&)> m_stop;
};

template <>
class ShutdownStage<void> final : public ShutdownStageBase {
public:
    ShutdownStage(std::string_view name, ShutdownLog& log) : ShutdownStageBase(name, log) {}
    ~ShutdownStage() { Release(); }
    ShutdownStage(const ShutdownStage&) = delete;
    ShutdownStage& operator=(const ShutdownStage&) = delete;

private:
    void Free() override {}
};

}  // namespace tessel
