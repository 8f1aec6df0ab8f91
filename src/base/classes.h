// Objects, owned components, owning lists and string lists.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <functional>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A component is destroyed with its owner, unless it was destroyed first; then it leaves the owner.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const {
        return FComponents.at(static_cast<std::size_t>(index));
    }

    AnsiString Name;
    int Tag = 0;

protected:
    // Owned components are freed before the owner's own members go away.
    void DestroyComponents();

private:
    void RemoveComponent(TComponent* component);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
};

// An owning list: Delete, Clear and the destructor free the objects it holds.
class TObjectList : public TObject {
public:
    explicit TObjectList(bool AOwnsObjects = true) : OwnsObjects(AOwnsObjects) {}
    ~TObjectList() override;

    int Add(TObject* item);
    void Delete(int index);
    // Frees from the last entry to the first.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TObject* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    TObject* operator[](int index) const { return Items(index); }
    int IndexOf(const TObject* item) const;
    // Takes an entry out of the list without freeing it; the caller owns it from then on.
    TObject* Extract(int index);
    // Puts an object at a place of the list, which owns it from then on.
    void Insert(int index, TObject* item);

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    bool OwnsObjects;

private:
    std::vector<TObject*> FItems;
};

class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual const AnsiString& Strings(int index) const = 0;
    virtual int Add(const AnsiString& s) = 0;
    virtual void Clear() = 0;

    const AnsiString& operator[](int index) const { return Strings(index); }
    void AddStrings(const TStrings& strings);
    void Assign(const TStrings& strings);
    // Every line followed by CR LF, the last one included.
    AnsiString Text() const;
    // Splits at CR LF, CR or LF; a break at the very end starts no further line.
    void SetText(const AnsiString& text);
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<AnsiString> lines) : FLines(lines) {}
    TStringList(const TStringList& other) : TStrings(), FLines(other.FLines) {}
    TStringList& operator=(const TStringList& other) {
        FLines = other.FLines;
        return *this;
    }
    int Count() const override { return static_cast<int>(FLines.size()); }
    const AnsiString& Strings(int index) const override {
        return FLines.at(static_cast<std::size_t>(index));
    }
    int Add(const AnsiString& s) override;
    void Clear() override { FLines.clear(); }

private:
    std::vector<AnsiString> FLines;
};
