// Dialogs are added here.
