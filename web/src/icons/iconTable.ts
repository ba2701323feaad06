// The page's pictograms: 24 × 24 strokes in the text colour, so that each
// follows the colour of the element it sits in and needs no file.

const frame = (body: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;

const filled = 'fill="currentColor" stroke="none"';

const bodies: Record<string, string> = {
  'open-folder': '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><path d="M3 10h18"/>',
  'open-files': '<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/><path d="M12 11v6M9 14h6"/>',
  scroll: '<rect x="6" y="3" width="10" height="10" rx="1"/><path d="M4 6v9a2 2 0 0 0 2 2h8"/><path d="M20 14v7M18 16l2-2 2 2M18 19l2 2 2-2"/>',
  wl: `<circle cx="12" cy="12" r="8"/><path d="M12 4a8 8 0 0 1 0 16z" ${filled}/>`,
  pan: '<path d="M12 3v18M3 12h18"/><path d="M9 6l3-3 3 3M9 18l3 3 3-3M6 9l-3 3 3 3M18 9l3 3-3 3"/>',
  zoom: '<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21M10.5 7.5v6M7.5 10.5h6"/>',
  loupe: '<rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="11" cy="11" r="4.5"/><path d="M14.5 14.5L18 18"/>',
  length: '<path d="M4 20L20 4"/><path d="M3 17l4 4M17 3l4 4M8 14l2 2M11 11l2 2M14 8l2 2"/>',
  angle: '<path d="M20 19H4L15 5"/><path d="M9 19a5 5 0 0 0-1.6-3.7"/>',
  cobb: '<path d="M3 6l18 3M3 18l18-5"/><path d="M12 7.5v8"/><path d="M10 11.5h4"/>',
  ctr: '<path d="M5 4c-2 4-2 12 0 16M19 4c2 4 2 12 0 16"/><path d="M12 10c-1.5-2-4.5-1-3.5 1.5.6 1.6 3.5 3.5 3.5 3.5s2.9-1.9 3.5-3.5c1-2.5-2-3.5-3.5-1.5z"/><path d="M8 18h8M4 21h16"/>',
  roi: `<ellipse cx="12" cy="12" rx="9" ry="6.5" stroke-dasharray="3 3"/><circle cx="12" cy="12" r="1.6" ${filled}/>`,
  probe: `<path d="M5 3l5 15 2.5-6 6-2.5z"/><circle cx="18.5" cy="18.5" r="2" ${filled}/>`,
  arrow: '<path d="M5 19L18 6"/><path d="M10 6h8v8"/>',
  invert: `<rect x="4" y="4" width="16" height="16" rx="2"/><path d="M12 4h6a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-6z" ${filled}/>`,
  rotate: '<rect x="4" y="9" width="11" height="11" rx="1"/><path d="M10 4h4a6 6 0 0 1 6 6v2"/><path d="M17.5 9.5L20 12l2.5-2.5"/><path d="M12 2l-2 2 2 2"/>',
  flip: '<path d="M12 3v18" stroke-dasharray="2 2"/><path d="M9 6L3 18h6zM15 6l6 12h-6z"/>',
  presets: `<path d="M4 6h16M4 12h16M4 18h16"/><circle cx="9" cy="6" r="2.2" ${filled}/><circle cx="15" cy="12" r="2.2" ${filled}/><circle cx="7" cy="18" r="2.2" ${filled}/>`,
  reset: '<path d="M4 12a8 8 0 1 0 2.3-5.7"/><path d="M4 4v4h4"/>',
  calibrate: '<rect x="3" y="14" width="18" height="6" rx="1"/><path d="M7 14v3M11 14v2M15 14v3M19 14v2"/><circle cx="12" cy="7" r="3.5"/>',
  delete: '<path d="M8 20h12"/><path d="M4.5 14.5l8-8a2 2 0 0 1 2.8 0l2.2 2.2a2 2 0 0 1 0 2.8L11 18H8z"/><path d="M9 10l5 5"/>',
  clear: '<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"/><path d="M10 11v6M14 11v6"/>',
  'close-all': '<rect x="7" y="7" width="13" height="13" rx="1.5"/><path d="M4 16V5a1 1 0 0 1 1-1h11"/><path d="M11 11l5 5M16 11l-5 5"/>',
  'layout-1': '<rect x="3" y="4" width="18" height="16" rx="1.5"/>',
  'layout-1x2': '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M12 4v16"/>',
  'layout-2x1': '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 12h18"/>',
  'layout-1x3': '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M9 4v16M15 4v16"/>',
  'layout-2x2': '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M12 4v16M3 12h18"/>',
  'layout-more': '<rect x="3" y="3" width="18" height="18" rx="1.5"/><path d="M9 3v18M15 3v18M3 9h18M3 15h18"/>',
  'sync-scroll': '<rect x="3" y="6" width="9" height="12" rx="1"/><rect x="12" y="6" width="9" height="12" rx="1"/><path d="M7.5 9v6M16.5 9v6M6 10.5l1.5-1.5 1.5 1.5M15 13.5l1.5 1.5 1.5-1.5"/>',
  'sync-wl': `<circle cx="7.5" cy="12" r="4.5"/><circle cx="16.5" cy="12" r="4.5"/><path d="M7.5 7.5a4.5 4.5 0 0 1 0 9z" ${filled}/><path d="M16.5 7.5a4.5 4.5 0 0 1 0 9z" ${filled}/>`,
  tags: '<path d="M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z"/><circle cx="8" cy="8" r="1.5"/>',
  pacs: '<ellipse cx="10" cy="5" rx="7" ry="2.5"/><path d="M3 5v12c0 1.4 3.1 2.5 7 2.5M17 5v5"/><path d="M3 11c0 1.4 3.1 2.5 7 2.5"/><circle cx="17" cy="16" r="3"/><path d="M19.2 18.2L21.5 20.5"/>',
  report: '<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5M9 12h6M9 15h6M9 18h4"/>',
  play: '<path d="M7 4.5v15l12-7.5z"/>',
  pause: '<path d="M8 5v14M16 5v14"/>',
  export: '<path d="M12 15V3M7.5 7.5L12 3l4.5 4.5"/><path d="M4 13v5a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-5"/>',
  'ref-lines': '<rect x="3" y="3" width="18" height="18" rx="1.5"/><path d="M3 9h18M15 3v18" stroke-dasharray="2.5 2.5"/>',
  'ref-cursor': '<circle cx="12" cy="12" r="6"/><path d="M12 2v5M12 17v5M2 12h5M17 12h5"/>',
  mpr: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>',
  patient: '<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>',
  'patient-hidden': '<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/><path d="M3 3l18 18"/>',
  sidebar: '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 10h18"/>',
  'window-new': '<rect x="3" y="5" width="14" height="14" rx="1.5"/><path d="M3 9h14M20 3v6M17 6h6"/>',
  'window-2': '<rect x="2" y="7" width="12" height="11" rx="1.5"/><rect x="10" y="4" width="12" height="11" rx="1.5"/><path d="M10 7.5h12"/>',
  polygon: '<path d="M5 8l7-5 7 6-2 10H7z"/><circle cx="5" cy="8" r="1.2"/><circle cx="12" cy="3" r="1.2"/><circle cx="19" cy="9" r="1.2"/><circle cx="17" cy="19" r="1.2"/><circle cx="7" cy="19" r="1.2"/>',
  polyline: '<path d="M3 18l5-8 5 5 4-9 4 4"/><circle cx="3" cy="18" r="1.2"/><circle cx="8" cy="10" r="1.2"/><circle cx="13" cy="15" r="1.2"/><circle cx="17" cy="6" r="1.2"/><circle cx="21" cy="10" r="1.2"/>',
  deviation: '<path d="M4 20L20 4"/><path d="M14 18l-4.5-4.5"/><circle cx="15" cy="19" r="1.5"/><path d="M10.5 11l1.5 1.5-1.5 1.5"/>',
  pencil: '<path d="M4 20l1-4L16 5a2 2 0 0 1 3 3L8 19z"/><path d="M14 7l3 3"/>',
  more: '<circle cx="5" cy="12" r="1.4"/><circle cx="12" cy="12" r="1.4"/><circle cx="19" cy="12" r="1.4"/>',
  autosize: '<path d="M8 5c5-2 11 1 11 7s-6 9-11 7S3 9 8 5z" stroke-dasharray="2.2 2.6"/><path d="M5 12h14M12 6v12"/>',
  settings: '<path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0"/><circle cx="16" cy="6" r="2"/><circle cx="10" cy="12" r="2"/><circle cx="18" cy="18" r="2"/>',
  bleed: '<path d="M12 3c3.5 4.5 6 8 6 11a6 6 0 0 1-12 0c0-3 2.5-6.5 6-11z"/>',
  feedback: '<path d="M4 5h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-9l-5 4v-4H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z"/><path d="M7 9h10M7 13h6"/>',
};

/** Name to the markup of one SVG image. */
export const iconTable: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(bodies).map(([name, body]) => [name, frame(body)]),
);

/** The icon of a tool: its own id, except the loupe and the linked cursor. */
export function toolIcon(toolId: string): string {
  if (toolId === 'magnify') return 'loupe';
  if (toolId === 'cursor') return 'ref-cursor';
  return toolId;
}
