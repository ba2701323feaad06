// What stands in for a patient's identity while names are hidden: the name
// text, the mask of an HN or tag value, and the attributes the tag browser
// masks.

export const hiddenNameText = 'ซ่อนชื่อ';
export const maskText = '•••••';

export const maskedTags: ReadonlySet<string> = new Set([
  'PatientName',
  'PatientID',
  'IssuerOfPatientID',
  'OtherPatientIDs',
  'OtherPatientNames',
  'OtherPatientIDsSequence',
  'PatientBirthName',
  'PatientMotherBirthName',
  'PatientBirthDate',
  'PatientBirthTime',
  'PatientAddress',
  'PatientTelephoneNumbers',
  'MedicalRecordLocator',
  'InstitutionName',
  'InstitutionAddress',
  'InstitutionalDepartmentName',
  'InstitutionalDepartmentTypeCodeSequence',
  'InstitutionCodeSequence',
]);
