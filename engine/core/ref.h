#pragma once
// Handles across lifetimes. Objects and components own a life token; a Ref keeps a weak view of
// it and reads as empty once the target is destroyed. Dereferencing an empty Ref throws
// MissingReference, which the engine catches at the edge of every callback: the callback ends,
// an error naming the object, component and field is logged, and the game goes on.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace glom {

class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const char* field)
        : std::runtime_error(field ? std::string("missing reference '") + field + "'"
                                   : std::string("missing reference (a handle with no name: give it one, Ref<T> r{\"r\"})")) {}
};

class Trackable {
public:
    Trackable() : life_(std::make_shared<char>(0)) {}
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() = default;

    std::weak_ptr<char> lifeToken() const { return life_; }
    bool alive() const { return static_cast<bool>(life_); }

protected:
    // Called by the owner when the target is torn down: every Ref to it goes empty at once,
    // before any other teardown work can observe it.
    void endLife() { life_.reset(); }

private:
    std::shared_ptr<char> life_;
};

template <typename T>
std::weak_ptr<char> lifeTokenOf(const T* t) {
    return static_cast<const Trackable*>(t)->lifeToken();
}

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) { reset(target); }  // NOLINT: implicit like a pointer
    // A handle the component fills in itself (not a schema field) names itself this way, so an
    // error still says which one was empty:  Ref<Rigidbody> rb{"rb"};
    template <std::size_t N>
    explicit Ref(const char (&fieldName)[N]) : field_(fieldName) {}

    void reset(T* target = nullptr) {
        ptr_ = target;
        life_ = target ? lifeTokenOf(target) : std::weak_ptr<char>();
    }
    Ref& operator=(T* target) {
        reset(target);
        return *this;
    }
    // The field name belongs to the slot, not to the value: assigning another handle keeps it,
    // so an error still names the field the scene configured.
    Ref(const Ref&) = default;
    Ref& operator=(const Ref& o) {
        ptr_ = o.ptr_;
        life_ = o.life_;
        if (!field_) field_ = o.field_;
        return *this;
    }

    // The target, or nullptr when it was never set or has been destroyed.
    T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

    // Dereference for use inside callbacks: an empty Ref ends the callback (see above).
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }

    // The field name reported when the Ref is used while empty; set by the component schema.
    void setFieldName(const char* name) { field_ = name; }
    const char* fieldName() const { return field_; }

    bool operator==(const Ref& o) const { return get() == o.get(); }

private:
    T* checked() const {
        T* p = get();
        if (!p) throw MissingReference(field_);
        return p;
    }

    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
    const char* field_ = nullptr;
};

}  // namespace glom
