// Values that do not say their parameter kind, and constructions of a kind
// that would cut, round or reread a value, one case per macro: each must fail
// to compile. Without a case macro the same edits name their kinds and
// compile, which shows that the cases fail for the value alone.
#include "model/ModelEditor.h"

#include <cstdint>
#include <string>

// Compiles one group of edits, picked by the preprocessor: the first case macro defined selects
// its branch, and with none defined the control group at the end is compiled. The build result is
// the outcome, so each rejected branch holds a single offending value and otherwise uses forms
// that the control group also relies on.
void edit(ModelEditor& editor, const ObjectPath& wall) {
#if defined(BARE_REAL)
    editor.setParameter(wall, "Area", 12.5);
#elif defined(BARE_INTEGER)
    editor.setParameter(wall, "Windows", 3);
#elif defined(BARE_BOOL)
    editor.setParameter(wall, "Load", true);
#elif defined(STRING_LITERAL)
    editor.setParameter(wall, "Label", "brick");
#elif defined(BARE_STRING)
    editor.setParameter(wall, "Label", std::string("brick"));
#elif defined(BARE_EXPRESSION)
    editor.setParameter(wall, "Area", Expression{"a+b"});
#elif defined(LOGICAL_FROM_LITERAL)
    // A literal decays to a non-null pointer, which plain C++ would turn into true whatever the
    // text says.
    editor.setParameter(wall, "Load", LogicalParameter("brick"));
#elif defined(LOGICAL_FROM_POINTER)
    const char* const text = "brick";
    editor.setParameter(wall, "Load", LogicalParameter(text));
#elif defined(INTEGER_FROM_REAL)
    editor.setParameter(wall, "Windows", IntegerParameter(2.7));
#elif defined(INTEGER_FROM_BOOL)
    editor.setParameter(wall, "Windows", IntegerParameter(true));
#elif defined(INTEGER_FROM_WIDER)
    // The value 3 would fit a narrower integer, so a rejection here rests on the type of count,
    // not on its value.
    const std::int64_t count = 3;
    editor.setParameter(wall, "Windows", IntegerParameter(count));
#elif defined(INTEGER_ASSIGNED_REAL)
    IntegerParameter windows;
    // Assignment is tried apart from construction, since it can take another overload or
    // conversion; a plain int would keep 2 of 2.7.
    windows = 2.7;
    editor.setParameter(wall, "Windows", windows);
#elif defined(INTEGER_LIST_OF_REALS)
    editor.setParameter(wall, "Counts", IntegerListParameter{{1, 2.7}});
#elif defined(LOGICAL_FROM_REAL)
    // As a plain bool, 0.4 would become true, because every nonzero number does.
    editor.setParameter(wall, "Load", LogicalParameter(0.4));
#elif defined(LOGICAL_FROM_INTEGER)
    editor.setParameter(wall, "Load", LogicalParameter(1));
#elif defined(REAL_FROM_BOOL)
    editor.setParameter(wall, "Area", RealParameter(true));
#elif defined(REAL_FROM_WIDER)
    // 2^53 + 1 is 9007199254740993, the first positive integer that a double with 53 significant
    // bits cannot hold; conversion would round it to 9007199254740992.
    const std::int64_t area = (std::int64_t{1} << 53) + 1;
    editor.setParameter(wall, "Area", RealParameter(area));
#elif defined(STRING_FROM_NULL)
    editor.setParameter(wall, "Label", StringParameter(nullptr));
#else
    const char* const text = "brick";
    // Widening 16 bits to int loses nothing, so this must stay accepted, both alone and inside a
    // list.
    const std::int16_t small = 2;
    IntegerParameter windows;
    windows = 4;
    RealParameter area(12.5);
    area = RealParameter(3);
    const RealParameter copied = area;
    editor.setParameter(wall, "Area", area)
        .setParameter(wall, "Depth", RealParameter(3))
        .setParameter(wall, "Height", RealParameter(2.5F))
        .setParameter(wall, "Formula", RealParameter(Expression{"a+b"}))
        .setParameter(wall, "Offset", RealParameter(NoValue{}))
        .setParameter(wall, "Width", copied)
        .setParameter(wall, "Windows", IntegerParameter(3))
        .setParameter(wall, "Doors", IntegerParameter(small))
        .setParameter(wall, "Panes", windows)
        .setParameter(wall, "Load", LogicalParameter(true))
        .setParameter(wall, "Label", StringParameter("brick"))
        .setParameter(wall, "Colour", StringParameter(std::string("red")))
        .setParameter(wall, "Material", StringParameter(text))
        .setParameter(wall, "Position", RealTripletParameter{{1.0, 2, NoValue{}}})
        .setParameter(wall, "Counts", IntegerListParameter{{1, small}})
        .setParameter(wall, "Kind", ParameterValue(StringParameter("outer")));
#endif
}
