// Sign-in, sign-up and password reset screens.
import { useState } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { z } from "zod";
import { DISPLAY_NAME_MAX_LENGTH, USERNAME_MAX_LENGTH, username as usernameRule } from "@quorvel/domain";
import { Button, Card, ErrorText, Field } from "@/components/ui";
import { AuthError, authClient, authErrorText } from "./auth-client";
import { prepareBrowserSignIn } from "./native-auth";
import { useReloadSession } from "@/routes/__root";
import { metaQueryOptions } from "@/lib/meta";
import { isApp, openExternal } from "@/lib/native/platform";
import { toast } from "@/components/ui/toast";
import { RestrictionNotice } from "./restriction-notice";
import type { Restriction } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

const emailRule = z.string().trim().email();

type FieldProps = Omit<React.ComponentProps<typeof Field>, "label" | "name" | "type">;

function EmailField(props: Omit<FieldProps, "autoComplete">) {
  return <Field label={m.field_email()} name="email" type="email" autoComplete="email" {...props} />;
}

function PasswordField(props: FieldProps & { autoComplete: "current-password" | "new-password" }) {
  return <Field label={m.field_password()} name="password" type="password" {...props} />;
}

function AuthCard({ title, subtitle, children }: { title: string; subtitle?: string; children: React.ReactNode }) {
  return (
    <div className="mx-auto w-full max-w-sm py-8">
      <Card>
        <h1 className="text-2xl font-bold">{title}</h1>
        {subtitle ? <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{subtitle}</p> : null}
        <div className="mt-5">{children}</div>
      </Card>
    </div>
  );
}

function SocialButtons({ redirect }: { redirect: string }) {
  const { data: meta } = useQuery(metaQueryOptions);
  const providers = meta?.socialProviders ?? [];
  if (providers.length === 0) return null;
  const start = async (provider: string) => {
    if (isApp()) {
      const url = await prepareBrowserSignIn(provider, redirect);
      await openExternal(url);
      toast(m.auth_browser_notice());
      return;
    }
    try {
      const answer = await authClient.signInSocial(provider, redirect);
      if (answer.url) location.assign(answer.url);
    } catch {
      toast(m.auth_error_generic(), "error");
    }
  };
  return (
    <div className="mb-4 flex flex-col gap-2">
      {providers.map((p) => (
        <Button key={p} variant="secondary" type="button" onClick={() => void start(p)}>
          {m.sign_in_with({ provider: p[0]!.toUpperCase() + p.slice(1) })}
        </Button>
      ))}
      <p className="text-center text-xs text-zinc-600 dark:text-zinc-400">{m.sign_in_or()}</p>
    </div>
  );
}

export function SignInPage({ redirect, error }: { redirect?: string; error?: string }) {
  const reload = useReloadSession();
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [failure, setFailure] = useState<string | null>(
    error && error !== "BANNED_USER" ? m.auth_error_generic() : null,
  );
  const [restriction, setRestriction] = useState<Restriction | null>(
    error === "BANNED_USER" ? { kind: "ban", reason: null, note: null } : null,
  );
  const [busy, setBusy] = useState(false);
  if (restriction) return <RestrictionNotice restriction={restriction} />;

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (!emailRule.safeParse(email).success) return setFailure(m.error_email());
    if (!password) return setFailure(m.error_required());
    setBusy(true);
    setFailure(null);
    try {
      await authClient.signInEmail(email.trim(), password);
      await reload();
      await navigate({ to: redirect ?? "/dashboard" });
    } catch (e) {
      if (e instanceof AuthError && (e.restriction || e.code === "BANNED_USER"))
        setRestriction(e.restriction ?? { kind: "ban", reason: null, note: null });
      else setFailure(authErrorText(e instanceof AuthError ? e.code : ""));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title={m.sign_in_title()} subtitle={m.sign_in_subtitle()}>
      <SocialButtons redirect={redirect ?? "/dashboard"} />
      <form onSubmit={submit} className="flex flex-col gap-3" noValidate>
        <EmailField value={email} onChange={(e) => setEmail(e.target.value)} required />
        <PasswordField
          autoComplete="current-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          required
        />
        {failure ? <ErrorText>{failure}</ErrorText> : null}
        <Button type="submit" busy={busy}>
          {m.sign_in_submit()}
        </Button>
      </form>
      <div className="mt-4 flex flex-wrap justify-between gap-2 text-sm">
        <Link to="/forgot-password" className="underline">
          {m.sign_in_forgot()}
        </Link>
        <span>
          {m.sign_in_no_account()}{" "}
          <Link to="/sign-up" search={{ redirect }} className="font-semibold underline">
            {m.nav_sign_up()}
          </Link>
        </span>
      </div>
    </AuthCard>
  );
}

type SignUpErrors = Partial<Record<"name" | "email" | "password" | "username" | "form", string>>;

export function validateSignUp(input: {
  name: string;
  email: string;
  password: string;
  username: string;
}): SignUpErrors {
  const errors: SignUpErrors = {};
  const name = input.name.trim();
  if (!name) errors.name = m.error_required();
  else if (name.length > 60) errors.name = m.error_name();
  if (!emailRule.safeParse(input.email).success) errors.email = m.error_email();
  if (input.password.length < 8) errors.password = m.error_password_short();
  if (!usernameRule.safeParse(input.username.trim().toLowerCase()).success) errors.username = m.error_username();
  return errors;
}

export function SignUpPage({ redirect }: { redirect?: string }) {
  const reload = useReloadSession();
  const navigate = useNavigate();
  const [form, setForm] = useState({ name: "", email: "", password: "", username: "" });
  const [errors, setErrors] = useState<SignUpErrors>({});
  const [busy, setBusy] = useState(false);
  const set = (key: keyof typeof form) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setForm({ ...form, [key]: e.target.value });

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    const found = validateSignUp(form);
    setErrors(found);
    if (Object.keys(found).length) return;
    setBusy(true);
    try {
      await authClient.signUpEmail({ ...form, name: form.name.trim(), email: form.email.trim(), redirect });
      await reload();
      await navigate({ to: redirect ?? "/dashboard" });
    } catch (e) {
      const code = e instanceof AuthError ? e.code : "";
      const text = authErrorText(code);
      if (text === m.auth_error_username_taken()) setErrors({ username: text });
      else if (text === m.auth_error_email_exists()) setErrors({ email: text });
      else setErrors({ form: text });
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title={m.sign_up_title()} subtitle={m.sign_up_subtitle()}>
      <SocialButtons redirect={redirect ?? "/dashboard"} />
      <form onSubmit={submit} className="flex flex-col gap-3" noValidate>
        <Field
          label={m.field_name()}
          name="name"
          autoComplete="name"
          value={form.name}
          onChange={set("name")}
          error={errors.name}
          maxLength={DISPLAY_NAME_MAX_LENGTH}
        />
        <Field
          label={m.field_username()}
          name="username"
          autoComplete="username"
          value={form.username}
          onChange={set("username")}
          error={errors.username}
          hint={m.field_username_hint()}
          maxLength={USERNAME_MAX_LENGTH}
        />
        <EmailField value={form.email} onChange={set("email")} error={errors.email} />
        <PasswordField
          autoComplete="new-password"
          value={form.password}
          onChange={set("password")}
          error={errors.password}
          hint={m.field_password_hint()}
        />
        {errors.form ? <ErrorText>{errors.form}</ErrorText> : null}
        <Button type="submit" busy={busy}>
          {m.sign_up_submit()}
        </Button>
      </form>
      <p className="mt-4 text-sm">
        {m.sign_up_have_account()}{" "}
        <Link to="/sign-in" search={{ redirect }} className="font-semibold underline">
          {m.nav_sign_in()}
        </Link>
      </p>
    </AuthCard>
  );
}

export function ForgotPasswordPage() {
  const [email, setEmail] = useState("");
  const [state, setState] = useState<"idle" | "busy" | "sent">("idle");
  const [error, setError] = useState<string | null>(null);
  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (!emailRule.safeParse(email).success) return setError(m.error_email());
    setError(null);
    setState("busy");
    try {
      await authClient.requestPasswordReset(email.trim());
      setState("sent");
    } catch {
      setError(m.auth_error_generic());
      setState("idle");
    }
  };
  return (
    <AuthCard title={m.forgot_title()} subtitle={m.forgot_text()}>
      {state === "sent" ? (
        <p role="status" className="text-sm">
          {m.forgot_sent()}
        </p>
      ) : (
        <form onSubmit={submit} className="flex flex-col gap-3" noValidate>
          <EmailField value={email} onChange={(e) => setEmail(e.target.value)} error={error} />
          <Button type="submit" busy={state === "busy"}>
            {m.forgot_submit()}
          </Button>
        </form>
      )}
      <p className="mt-4 text-sm">
        <Link to="/sign-in" className="underline">
          {m.back_to_sign_in()}
        </Link>
      </p>
    </AuthCard>
  );
}

export function ResetPasswordPage({ token, error }: { token?: string; error?: string }) {
  const [password, setPassword] = useState("");
  const [state, setState] = useState<"idle" | "busy" | "done" | "expired">(
    !token || error === "INVALID_TOKEN" ? "expired" : "idle",
  );
  const [failure, setFailure] = useState<string | null>(null);
  if (state === "expired") {
    return (
      <AuthCard title={m.reset_expired_title()} subtitle={m.reset_expired_text()}>
        <Link
          to="/forgot-password"
          className="inline-block rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950"
        >
          {m.reset_request_new()}
        </Link>
      </AuthCard>
    );
  }
  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (password.length < 8) return setFailure(m.error_password_short());
    setFailure(null);
    setState("busy");
    try {
      await authClient.resetPassword(token!, password);
      setState("done");
    } catch (e) {
      if (e instanceof AuthError && e.code === "INVALID_TOKEN") setState("expired");
      else {
        setFailure(m.auth_error_generic());
        setState("idle");
      }
    }
  };
  return (
    <AuthCard title={m.reset_title()}>
      {state === "done" ? (
        <p role="status" className="text-sm">
          {m.reset_done()}{" "}
          <Link to="/sign-in" className="underline">
            {m.nav_sign_in()}
          </Link>
        </p>
      ) : (
        <form onSubmit={submit} className="flex flex-col gap-3" noValidate>
          <Field
            label={m.field_new_password()}
            name="password"
            type="password"
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            error={failure}
            hint={m.field_password_hint()}
          />
          <Button type="submit" busy={state === "busy"}>
            {m.reset_submit()}
          </Button>
        </form>
      )}
    </AuthCard>
  );
}

export function DevLoginPage() {
  return (
    <AuthCard title={m.dev_login_title()}>
      <p role="status" className="text-sm">
        {m.dev_login_native()}
      </p>
    </AuthCard>
  );
}
