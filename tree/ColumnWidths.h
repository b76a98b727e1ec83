#pragma once

class QTreeWidget;

// The file tree's first column widths, measured with its font and icon size rather than fixed in
// pixels, so that a larger font or a scaled screen still shows every code whole.
void sizeColumnsFromFont(QTreeWidget* tree);
