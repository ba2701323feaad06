// The page's modal dialogs:
//   PromptDialog {request, onClose}   the one question dialog (text, number,
//                                     confirmation, choice); the application
//                                     wraps it in its askText / askConfirm
//   WindowDialog {initial, canSave, onApply, onClose}   typed W/L (+ preset name)
//   parseWindowValue, formatWindowValue, physicalKeyChar
export { PromptDialog } from './PromptDialog';
export type { PromptChoice, PromptDialogProps, PromptRequest } from './PromptDialog';
export { WindowDialog, presetNameMax } from './WindowDialog';
export type { WindowDialogProps } from './WindowDialog';
export { formatWindowValue, parseWindowValue, physicalKeyChar, validWindow } from './windowValues';
