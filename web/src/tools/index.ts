// The tools of the page:
//   toolTable, toolKey, toolKeyLabel, toolTitle     the tool bar's tools and their letters
//   addToolSetEntries, isToolAvailable, toolConfigFor  the registered tools; other modules add theirs
//   registerTools, setupStackTools                  run by the imaging set-up (installTools)
//   applyDragBindings, setPrimaryTool, dragToolNames   mouse buttons of a tool group
//   cancelDrawing, dropClickAnnotation              ending a measurement being drawn
//   setArrowTextPrompt                              the arrow tool's text question
export { toolTable, toolKey, toolKeyLabel, toolTitle } from './toolTable';
export type { ToolEntry } from './toolTable';
export { addToolSetEntries, isToolAvailable, toolConfigFor, measuredToolNames } from './toolSet';
export type { ToolSetEntry, ToolClass } from './toolSet';
export { registerTools, setupStackTools, annotationStyles } from './toolSetup';
export { applyDragBindings, applyStackDragBindings, setPrimaryTool, dragToolNames, defaultLeftToolName } from './bindings';
export { cancelDrawing, dropClickAnnotation, isClickStub } from './drawing';
export { setArrowTextPrompt } from './arrowPrompt';
export { setToolNotice, toolNotice } from './toolNotice';
export { installTools } from './installTools';
