export { onboardingSteps } from "./native-onboarding";
