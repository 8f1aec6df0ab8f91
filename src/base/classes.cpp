/*
 * Gives components an ownership tree: each one registers with its owner on construction, frees its
 * own children when destroyed, and then unregisters from its owner. TObjectList holds raw pointers
 * and frees them on removal only while OwnsObjects is set. TStrings builds Text, SetText and
 * copying on the four virtual members that a concrete list such as TStringList supplies.
 */
#include "base/classes.h"

#include <algorithm>
#include <stdexcept>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    // The emptiness is checked again each round, so a child whose destructor frees a sibling still
    // leaves the list consistent: that sibling removes itself through RemoveComponent.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        // Cleared so that the child's destructor skips RemoveComponent on a list it has already
        // been popped from.
        last->FOwner = nullptr;
        delete last;
    }
}

void TComponent::RemoveComponent(TComponent* component) {
    // Components usually go in the reverse order of their creation: search from the back.
    auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    // std::next(it).base() is the forward iterator to the same element; a pointer that is not
    // found is ignored.
    if (it != FComponents.rend())
        FComponents.erase(std::next(it).base());
}

TObjectList::~TObjectList() { Clear(); }

int TObjectList::Add(TObject* item) {
    FItems.push_back(item);
    return Count() - 1;
}

void TObjectList::Delete(int index) {
    // at() throws std::out_of_range on a bad index before anything is erased.
    TObject* item = FItems.at(static_cast<std::size_t>(index));
    FItems.erase(FItems.begin() + index);
    if (OwnsObjects)
        delete item;
}

void TObjectList::Clear() {
    while (!FItems.empty()) {
        TObject* last = FItems.back();
        // Popped before it is deleted, so the list holds no freed pointer while a destructor runs.
        FItems.pop_back();
        if (OwnsObjects)
            delete last;
    }
}

int TObjectList::IndexOf(const TObject* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TObject* TObjectList::Extract(int index) {
    TObject* item = FItems.at(static_cast<std::size_t>(index));
    FItems.erase(FItems.begin() + index);
    return item;
}

void TObjectList::Insert(int index, TObject* item) {
    if (index < 0 || index > Count())
        throw std::out_of_range("TObjectList::Insert");
    FItems.insert(FItems.begin() + index, item);
}

void TStrings::AddStrings(const TStrings& strings) {
    const int count = strings.Count();
    for (int i = 0; i < count; ++i)
        Add(strings.Strings(i));
}

void TStrings::Assign(const TStrings& strings) {
    // Clear would empty the source when the source is this list.
    if (&strings == this)
        return;
    Clear();
    AddStrings(strings);
}

AnsiString TStrings::Text() const {
    AnsiString result;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        result += Strings(i);
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(const AnsiString& text) {
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        start = end + 1;
        // A CR followed by LF counts as one break, so "a\r\nb" gives two lines while "a\n\rb"
        // gives three, the middle one empty.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

int TStringList::Add(const AnsiString& s) {
    FLines.push_back(s);
    return Count() - 1;
}
