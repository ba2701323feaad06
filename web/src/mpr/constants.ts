// The fixed tables of the MPR and 3D view.

import { Enums } from '@cornerstonejs/core';

export type PlaneKey = 'axial' | 'coronal' | 'sagittal';

export const mprPlanes: { key: PlaneKey; label: string; orientation: Enums.OrientationAxis; colour: string }[] = [
  { key: 'axial', label: 'Axial', orientation: Enums.OrientationAxis.AXIAL, colour: 'rgb(255, 196, 0)' },
  { key: 'coronal', label: 'Coronal', orientation: Enums.OrientationAxis.CORONAL, colour: 'rgb(0, 200, 255)' },
  { key: 'sagittal', label: 'Sagittal', orientation: Enums.OrientationAxis.SAGITTAL, colour: 'rgb(120, 230, 90)' },
];

export const planeViewportId = (key: PlaneKey) => `mpr-${key}`;
export const mprToolGroupId = 'qmx-mpr';
export const threeDViewportId = 'mpr-3d';
export const threeDToolGroupId = 'qmx-3d';
export const volumeIdPrefix = 'cornerstoneStreamingImageVolume:qmx-mpr-';

export const mprMeasureTools = ['Length', 'Angle', 'EllipticalROI'];
export const mprLeftTools = ['StackScroll', 'WindowLevel', 'Pan', 'Zoom', ...mprMeasureTools];

export type SlabMode = 'normal' | 'mip' | 'minip' | 'avg';

export const slabModes: { key: SlabMode; label: string; blend: Enums.BlendModes; title: string }[] = [
  { key: 'normal', label: 'Normal', blend: Enums.BlendModes.COMPOSITE, title: 'ภาพตามระนาบ' },
  { key: 'mip', label: 'MIP', blend: Enums.BlendModes.MAXIMUM_INTENSITY_BLEND, title: 'ค่าสูงสุดในความหนาที่เลือก: เส้นเลือดที่มี contrast, กระดูก' },
  { key: 'minip', label: 'MinIP', blend: Enums.BlendModes.MINIMUM_INTENSITY_BLEND, title: 'ค่าต่ำสุดในความหนาที่เลือก: หลอดลม, ถุงลม' },
  { key: 'avg', label: 'Average', blend: Enums.BlendModes.AVERAGE_INTENSITY_BLEND, title: 'ค่าเฉลี่ยในความหนาที่เลือก: เหมือน slice หนาขึ้น noise น้อยลง' },
];

export const slabThicknesses = [3, 5, 10, 15, 20, 30, 50];
export const defaultSlabThickness = 10;

export interface VolumePreset {
  name: string;
  label: string;
}

const ctPresets: VolumePreset[] = [
  { name: 'CT-Bone', label: 'Bone' },
  { name: 'CT-Soft-Tissue', label: 'Soft tissue' },
  { name: 'CT-Chest-Contrast-Enhanced', label: 'Vessels (contrast)' },
  { name: 'CT-AAA', label: 'Aorta' },
  { name: 'CT-Lung', label: 'Lung' },
  { name: 'CT-Muscle', label: 'Muscle' },
  { name: 'CT-MIP', label: 'MIP' },
];

const mrPresets: VolumePreset[] = [
  { name: 'MR-Default', label: 'Default' },
  { name: 'MR-Angio', label: 'Angio' },
  { name: 'MR-T2-Brain', label: 'T2 brain' },
  { name: 'MR-MIP', label: 'MIP' },
];

/** The presets of the modality; every modality without its own list uses the CT list. */
export const volumePresetsFor = (modality: string) => (modality === 'MR' ? mrPresets : ctPresets);

export const stlThresholds = [
  { key: 'bone', label: 'Bone (≥ 250 HU)', threshold: 250 },
  { key: 'skin', label: 'Skin (≥ −300 HU)', threshold: -300 },
];

export const rotationMovie = { frames: 90, fps: 30 };
