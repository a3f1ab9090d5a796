// Values that do not say their parameter kind, one case per macro: each must
// fail to compile. Without a case macro the same edits name their kinds and
// compile, which shows that the cases fail for the value alone.
#include "model/ModelEditor.h"

void edit(ModelEditor& editor, const ObjectPath& wall) {
#if defined(BARE_REAL)
    editor.setParameter(wall, "Area", 12.5);
#elif defined(BARE_INTEGER)
    editor.setParameter(wall, "Windows", 3);
#elif defined(BARE_BOOL)
    editor.setParameter(wall, "Load", true);
#elif defined(STRING_LITERAL)
    editor.setParameter(wall, "Label", "brick");
#elif defined(LOGICAL_FROM_LITERAL)
    editor.setParameter(wall, "Load", LogicalParameter("brick"));
#elif defined(LOGICAL_FROM_POINTER)
    const char* const text = "brick";
    editor.setParameter(wall, "Load", LogicalParameter(text));
#else
    const char* const text = "brick";
    editor.setParameter(wall, "Area", RealParameter(12.5))
        .setParameter(wall, "Windows", IntegerParameter(3))
        .setParameter(wall, "Load", LogicalParameter(true))
        .setParameter(wall, "Label", StringParameter("brick"))
        .setParameter(wall, "Material", StringParameter(text));
#endif
}
