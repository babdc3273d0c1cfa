// Route components of the account screens, reading their validated search parameters.
import { useSearch } from "@tanstack/react-router";
import { DevLoginPage, ForgotPasswordPage, ResetPasswordPage, SignInPage, SignUpPage } from "./auth-pages";

type Search = Record<string, string | undefined>;

export function SignInRoute() {
  const search = useSearch({ strict: false }) as Search;
  return <SignInPage redirect={search.redirect} error={search.error} />;
}

export function SignUpRoute() {
  const search = useSearch({ strict: false }) as Search;
  return <SignUpPage redirect={search.redirect} />;
}

export function ForgotRoute() {
  return <ForgotPasswordPage />;
}

export function ResetRoute() {
  const search = useSearch({ strict: false }) as Search;
  return <ResetPasswordPage token={search.token} error={search.error} />;
}

export function DevLoginRoute() {
  return <DevLoginPage />;
}
